// What a back end gives each loaded form: the native window that mirrors the model.
#pragma once

#include "forms/control.h"
#include "forms/types.h"

namespace forms {

class Form;

enum class FormProperty { Caption, Geometry, Icon, TopMost };

class FormPeer {
public:
    virtual ~FormPeer() = default;

    virtual NativeHandle handle() const = 0;
    virtual void formChanged(FormProperty property) = 0;
    virtual void controlChanged(Control& control, Property property) = 0;
    // Shows the window; modal runs a nested event loop until the form is hidden or unloaded,
    // with the owner taking no input meanwhile.
    virtual void show(Form* owner, bool modal) = 0;
    virtual void hide() = 0;
    virtual void focus(Control& control) = 0;
    // Lifts the window above all others (true) or ends that (false), without moving it.
    virtual void setTopMost(bool topMost) = 0;
};

}  // namespace forms
