// A picture box showing an icon.
#pragma once

#include "forms/control.h"

namespace forms {

class Image : public Control {
public:
    Image(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::Image, std::move(name), index, container) {}

    // The native icon shown; 0 for none.
    NativeHandle picture() const { return picture_; }
    void setPicture(NativeHandle icon);
    bool stretch() const { return stretch_; }
    void setStretch(bool stretch) { stretch_ = stretch; }

private:
    NativeHandle picture_ = 0;
    bool stretch_ = false;
};

}  // namespace forms
