// Whether a control shows the whole of its text. The forms were laid out for one face at
// 15 twips per pixel; where the system draws another face (a stand-in for a missing one)
// or the scaling rounds the boxes smaller, a text may need more room than its box has.
#pragma once

#include <windows.h>

#include "forms/control.h"

namespace win32 {

// True when the control's window, drawing its text in that font, shows every line and
// every character of it within its client area.
bool textFits(HWND window, const forms::Control& control, HFONT font);

}  // namespace win32
