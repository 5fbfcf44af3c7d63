// An option button; setting it true clears the others of its container and raises Click.
#pragma once

#include "forms/control.h"

namespace forms {

class OptionButton : public Control {
public:
    OptionButton(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::OptionButton, std::move(name), index, container) {}

    bool value() const { return value_; }
    void setValue(bool value);
    // Takes "True"/"False" in any letter case, or a number (0 false, any other true).
    void setValueText(const std::string& text);
    std::string valueText() const { return value_ ? "True" : "False"; }

    void userClick() override;

private:
    bool value_ = false;
};

}  // namespace forms
