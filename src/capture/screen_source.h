// Where captures come from: the desktop, the window the user works in, and its pixels.
#pragma once

#include <cstdint>

#include "capture/picture.h"
#include "forms/types.h"

namespace capture {

// Which device context a copy reads: a window's client area or the whole window with its
// frame. Each has its origin at its own top-left corner.
enum class DcKind { Client, Window };

struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

class ScreenSource {
  public:
    virtual ~ScreenSource() = default;

    // The desktop window; its client area and its whole window cover the screen, every
    // monitor, with the origin of screen coordinates at their top-left corner.
    virtual forms::NativeHandle desktopWindow() = 0;
    // The primary monitor's rectangle in screen pixels. Other monitors may lie left of or
    // above it, where coordinates are negative on Windows.
    virtual WindowRect primaryMonitor() = 0;
    // The rectangle that holds every monitor, in screen pixels: only what lies inside it is
    // on the screen. Fails when the screen cannot be asked.
    virtual WindowRect virtualScreen() = 0;
    // The window the user works in, 0 when there is none.
    virtual forms::NativeHandle foregroundWindow() = 0;
    // The window's outer rectangle in screen pixels, frame included; all zeros when unknown.
    virtual WindowRect windowRect(forms::NativeHandle window) = 0;
    // Copies width x height pixels from (left, top) of the window's DC into picture, which
    // is resized to fit. Parts outside the screen come out black. Fails (forms::Failure)
    // when the window or the screen cannot be read.
    virtual void copy(forms::NativeHandle window, DcKind dc, int left, int top, int width,
                      int height, Picture& picture) = 0;
};

}  // namespace capture
