// The window of known pixels the scenarios capture: the same pattern, by client
// coordinates, as the X window of the Linux tests.
#pragma once

#include <windows.h>

inline constexpr const wchar_t* kPixelsTitle = L"grab-e2e-pixels";

void registerPixelsClass();
// Shows it with its client area at the screen rectangle and makes it the active window.
HWND showPixels(const RECT& client);
