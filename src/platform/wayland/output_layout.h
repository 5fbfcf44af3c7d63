// Where each output's pixels sit in the desktop picture, and how one output's frame is copied
// there: the compositor places outputs in logical units, captures come in device pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/picture.h"

namespace wayland {

struct LogicalOutput {
    std::string name;
    int logicalX = 0;
    int logicalY = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
    int pixelWidth = 0;   // of the frames the output gives
    int pixelHeight = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// Each output's rectangle in desktop pixels, in the order given. An output touching another on
// its left or above starts where that one's pixels end; any other output's position is its
// logical position times its own device-pixel ratio. The desktop's top-left corner is (0, 0).
std::vector<PixelRect> desktopRects(const std::vector<LogicalOutput>& outputs);
// The smallest rectangle holding all of them, at (0, 0); empty for none.
PixelRect desktopBounds(const std::vector<PixelRect>& rects);

// One output's frame as the compositor wrote it into shared memory.
struct FrameView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint32_t format = 0;  // a wl_shm format
    bool yInverted = false;
};

// Copies frame into desktop with its top-left corner at (x, y), clipped to desktop. Fails
// (forms::Failure) for a pixel format other than the 32-bit RGB ones.
void placeFrame(const FrameView& frame, int x, int y, capture::Picture& desktop);

}  // namespace wayland
