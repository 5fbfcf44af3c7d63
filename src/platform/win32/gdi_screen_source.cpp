// Copies a window's DC into a 32-bit top-down DIB section, whose pixels are 0x00RRGGBB as
// Picture keeps them, so a row is copied as it stands.
#include "platform/win32/gdi_screen_source.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "forms/failure.h"

namespace win32 {

namespace {

HWND toHwnd(forms::NativeHandle handle) { return reinterpret_cast<HWND>(handle); }

forms::NativeHandle toHandle(HWND hwnd) { return reinterpret_cast<forms::NativeHandle>(hwnd); }

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// What the DC can give, in its own coordinates. The desktop's DC spans every monitor, and
// those left of or above the primary one lie at negative coordinates.
RECT readableArea(HWND hwnd, capture::DcKind dc) {
    RECT area{};
    if (hwnd == GetDesktopWindow()) {
        area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else if (dc == capture::DcKind::Client) {
        GetClientRect(hwnd, &area);
    } else if (GetWindowRect(hwnd, &area)) {
        OffsetRect(&area, -area.left, -area.top);
    }
    return area;
}

// The part of the wanted rectangle that the DC can give; empty when there is none.
RECT clip(const RECT& area, int left, int top, int width, int height) {
    const auto clamp = [](long long value) {
        return static_cast<LONG>(value > 0x7FFFFFFF ? 0x7FFFFFFF : value);
    };
    const RECT wanted{left, top, clamp(static_cast<long long>(left) + width),
                      clamp(static_cast<long long>(top) + height)};
    RECT part{};
    IntersectRect(&part, &wanted, &area);
    return part;
}

}  // namespace

forms::NativeHandle GdiScreenSource::desktopWindow() { return toHandle(GetDesktopWindow()); }

forms::NativeHandle GdiScreenSource::foregroundWindow() { return toHandle(GetForegroundWindow()); }

// Windows puts the primary monitor's top-left corner at the origin of screen coordinates.
capture::WindowRect GdiScreenSource::primaryMonitor() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

capture::WindowRect GdiScreenSource::virtualScreen() {
    const RECT area = readableArea(GetDesktopWindow(), capture::DcKind::Client);
    return {area.left, area.top, area.right, area.bottom};
}

capture::WindowRect GdiScreenSource::windowRect(forms::NativeHandle window) {
    RECT rect{};
    if (window == 0 || !GetWindowRect(toHwnd(window), &rect)) return {};
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void GdiScreenSource::copy(forms::NativeHandle window, capture::DcKind dc, int left, int top,
                           int width, int height, capture::Picture& picture) {
    if (width <= 0 || height <= 0) {
        picture.resize(0, 0);
        return;
    }
    HWND hwnd = toHwnd(window);
    HDC source = dc == capture::DcKind::Window ? GetWindowDC(hwnd) : GetDC(hwnd);
    if (!source) throw forms::Failure("the window's device context cannot be had");

    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    OwnedBitmap bitmap(memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                              : nullptr);

    // A source rectangle that reaches past the DC is clipped here: Wine copies nothing at
    // all when it starts above or left of the screen.
    const RECT part = clip(readableArea(hwnd, dc), left, top, width, height);
    const bool whole = part.right - part.left == width && part.bottom - part.top == height;
    bool copied = false;
    if (bitmap) {
        if (!whole) std::memset(bits, 0, static_cast<std::size_t>(width) * height * 4);
        HGDIOBJ previous = SelectObject(memory, bitmap.get());
        copied = IsRectEmpty(&part) ||
                 BitBlt(memory, part.left - left, part.top - top, part.right - part.left,
                        part.bottom - part.top, source, part.left, part.top, SRCCOPY) != FALSE;
        SelectObject(memory, previous);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(hwnd, source);
    if (!bitmap) throw forms::Failure("no bitmap for the copy");
    if (!copied) throw forms::Failure("the screen cannot be read");

    GdiFlush();
    picture.resize(width, height);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * width;
        std::uint32_t* to = picture.row(y);
        // The fourth byte of a screen DIB is undefined; Picture keeps it 0.
        for (int x = 0; x < width; ++x) to[x] = from[x] & 0x00FFFFFFu;
    }
}

}  // namespace win32
