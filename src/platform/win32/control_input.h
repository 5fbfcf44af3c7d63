// A control window's notifications turned into the model's input calls.
#pragma once

#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include "platform/win32/control_windows.h"

namespace win32 {

// A WM_COMMAND notification code from the control's window.
void deliverCommand(forms::Runtime& runtime, const NativeControl& native, int code);
// Files dropped on the control's window; the drop handle is released here.
void deliverDrop(forms::Runtime& runtime, const NativeControl& native, HDROP drop);

}  // namespace win32
