// A push button; the default button is clicked by Enter anywhere in its form.
#pragma once

#include "forms/control.h"

namespace forms {

class CommandButton : public Control {
public:
    CommandButton(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::CommandButton, std::move(name), index, container) {}

    bool isDefault() const { return default_; }
    void setDefault(bool isDefault) { default_ = isDefault; }

private:
    bool default_ = false;
};

}  // namespace forms
