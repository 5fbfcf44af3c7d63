// Which native window class and styles carry each control kind.
#pragma once

#include <windows.h>

#include "forms/control.h"

namespace win32 {

struct NativeClass {
    const wchar_t* className = nullptr;  // nullptr: the control has no window (a timer)
    DWORD style = 0;
    DWORD exStyle = 0;
};

// Styles from the control's own design properties; visibility, enabling and WS_GROUP are
// the form's to add.
NativeClass nativeClassOf(const forms::Control& control);

// Whether the control can hold the keyboard focus.
bool takesFocus(forms::ControlKind kind);

}  // namespace win32
