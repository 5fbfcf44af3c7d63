// A captioned group box; it contains controls and groups option buttons.
#pragma once

#include "forms/control.h"

namespace forms {

class Frame : public Control {
public:
    Frame(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::Frame, std::move(name), index, container) {}
};

}  // namespace forms
