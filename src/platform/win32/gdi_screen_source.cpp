// Copies a window's DC into a 32-bit top-down DIB section, whose pixels are 0x00RRGGBB as
// Picture keeps them, so a row is copied as it stands.
#include "platform/win32/gdi_screen_source.h"

#include <windows.h>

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

}  // namespace

forms::NativeHandle GdiScreenSource::desktopWindow() { return toHandle(GetDesktopWindow()); }

forms::NativeHandle GdiScreenSource::foregroundWindow() { return toHandle(GetForegroundWindow()); }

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

    bool copied = false;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap.get());
        copied = BitBlt(memory, 0, 0, width, height, source, left, top, SRCCOPY) != FALSE;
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
