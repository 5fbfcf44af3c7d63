/*
 * Shows a window whose pixels follow from their position alone. registerPixelsClass must run
 * before showPixels, which creates the window by that class name; pixelsProc then computes the
 * whole picture anew at each WM_PAINT and keeps no state. The thread that shows the window has to
 * go on dispatching messages for later repaints.
 */
#include "known_pixels_window.h"

#include <cstddef>
#include <vector>

#include "e2e/known_colour.h"

namespace {

using known_pixels::colourAt;

LRESULT CALLBACK pixelsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Claims the background as erased: the paint below covers the whole client area.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    std::vector<unsigned> pixels(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = colourAt(x, y);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height means rows run from the top down, so row 0 of the buffer is the top line
    // on screen.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    EndPaint(window, &paint);
    return 0;
}

}  // namespace

void registerPixelsClass() {
    WNDCLASSW pixels{};
    pixels.lpfnWndProc = pixelsProc;
    pixels.hInstance = GetModuleHandleW(nullptr);
    pixels.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    pixels.lpszClassName = kPixelsTitle;
    RegisterClassW(&pixels);
}

HWND showPixels(const RECT& client) {
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame = client;
    // Grows the wanted client area by caption and borders, since CreateWindowExW takes the outer
    // frame.
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExW(0, kPixelsTitle, kPixelsTitle, style, frame.left, frame.top,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOWNORMAL);
    // Paints at once instead of waiting for the message loop.
    UpdateWindow(window);
    SetForegroundWindow(window);
    return window;
}
