/*
 * Paints a line control's window from a LineLook on the heap, whose pointer sits in the window's
 * GWLP_USERDATA. setLineLook stores the look and invalidates the window, WM_PAINT draws it and
 * WM_NCDESTROY frees it. registerLineClass has to run before a window of the class can be created.
 */
#include "platform/win32/line_window.h"

namespace win32 {

namespace {

LineLook* lookOf(HWND window) {
    return reinterpret_cast<LineLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void paint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    // Null until the first setLineLook; then nothing is drawn, but BeginPaint and EndPaint still
    // validate the window.
    if (const LineLook* look = lookOf(window)) {
        if (look->from.x == look->to.x || look->from.y == look->to.y) {
            // Level and upright lines fill their window exactly.
            RECT client{};
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(look->color);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
        } else {
            HPEN pen = CreatePen(PS_SOLID, look->width, look->color);
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, look->from.x, look->from.y, nullptr);
            LineTo(dc, look->to.x, look->to.y);
            // A pen cannot be deleted while a DC has it selected, so the old one goes back first.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK lineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_ERASEBKGND:
            // Nonzero reports the background as erased, so nothing is cleared around a sloping
            // line.
            return 1;
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_NCDESTROY:
            // This is the window's last message, so no later paint needs the look.
            delete lookOf(window);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void registerLineClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &lineProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kLineClassName;
    RegisterClassExW(&windowClass);
}

void setLineLook(HWND window, const LineLook& look) {
    LineLook* stored = lookOf(window);
    if (!stored) {
        stored = new LineLook();
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(stored));
    }
    *stored = look;
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace win32
