// A check box: 0 unticked, 1 ticked, 2 grayed. A new Value raises Click, from code or user.
#pragma once

#include "forms/control.h"

namespace forms {

class CheckBox : public Control {
public:
    CheckBox(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::CheckBox, std::move(name), index, container) {}

    int value() const { return value_; }
    // Fails for a value outside 0..2.
    void setValue(int value);
    // Takes "0", "1" or "2" (blanks around allowed); any other text fails and keeps the value.
    void setValueText(const std::string& text);
    std::string valueText() const { return std::to_string(value_); }

    // A user's click ticks an unticked box and unticks a ticked or grayed one.
    void userClick() override;

private:
    int value_ = 0;
};

}  // namespace forms
