// The window of a line control: it paints one straight line across its own client area.
#pragma once

#include <windows.h>

namespace win32 {

inline const wchar_t* const kLineClassName = L"GrabLine";

struct LineLook {
    POINT from{};  // in the line window's client pixels
    POINT to{};
    int width = 1;
    COLORREF color = 0;
};

void registerLineClass(HINSTANCE instance);
void setLineLook(HWND window, const LineLook& look);

}  // namespace win32
