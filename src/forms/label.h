// A static text; the status line and captions of the windows.
#pragma once

#include "forms/control.h"

namespace forms {

class Label : public Control {
public:
    Label(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::Label, std::move(name), index, container) {}

    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment) { alignment_ = alignment; }
    bool singleBorder() const { return singleBorder_; }
    void setSingleBorder(bool border) { singleBorder_ = border; }

private:
    Alignment alignment_ = Alignment::Left;
    bool singleBorder_ = false;
};

}  // namespace forms
