#include "platform/wayland/output_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "forms/failure.h"

namespace wayland {

namespace {

// wl_shm formats: little-endian words, so XRGB8888 is B, G, R, X in memory like a Picture.
constexpr std::uint32_t ShmArgb8888 = 0;
constexpr std::uint32_t ShmXrgb8888 = 1;
constexpr std::uint32_t ShmXbgr8888 = 0x34324258;
constexpr std::uint32_t ShmAbgr8888 = 0x34324241;
constexpr std::uint32_t ShmBgrx8888 = 0x34325842;
constexpr std::uint32_t ShmBgra8888 = 0x34324142;

// How a source word becomes 0x00RRGGBB.
enum class Layout { Same, SwapRedBlue, Reversed };

int scaled(int logical, int pixels, int logicalExtent) {
    if (logicalExtent <= 0) return logical;
    return static_cast<int>(std::lround(static_cast<double>(logical) * pixels / logicalExtent));
}

void copyRow(const std::uint32_t* from, std::uint32_t* to, int count, Layout layout) {
    switch (layout) {
        case Layout::Same:
            std::memcpy(to, from, static_cast<std::size_t>(count) * 4);
            return;
        case Layout::SwapRedBlue:
            for (int i = 0; i < count; ++i) {
                const std::uint32_t p = from[i];
                to[i] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
            }
            return;
        case Layout::Reversed:
            for (int i = 0; i < count; ++i) to[i] = __builtin_bswap32(from[i]) & 0x00FFFFFFu;
            return;
    }
}

}  // namespace

std::vector<PixelRect> desktopRects(const std::vector<LogicalOutput>& outputs) {
    std::vector<PixelRect> rects;
    int minX = INT_MAX;
    int minY = INT_MAX;
    for (const LogicalOutput& o : outputs) {
        PixelRect r{scaled(o.logicalX, o.pixelWidth, o.logicalWidth),
                    scaled(o.logicalY, o.pixelHeight, o.logicalHeight), o.pixelWidth,
                    o.pixelHeight};
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        rects.push_back(r);
    }
    for (PixelRect& r : rects) {
        r.x -= minX;
        r.y -= minY;
    }
    return rects;
}

PixelRect desktopBounds(const std::vector<PixelRect>& rects) {
    PixelRect bounds;
    for (const PixelRect& r : rects) {
        bounds.width = std::max(bounds.width, r.x + r.width);
        bounds.height = std::max(bounds.height, r.y + r.height);
    }
    return bounds;
}

void placeFrame(const FrameView& frame, int x, int y, capture::Picture& desktop) {
    Layout layout = Layout::Same;
    switch (frame.format) {
        case ShmArgb8888:
        case ShmXrgb8888:
            break;
        case ShmXbgr8888:
        case ShmAbgr8888:
            layout = Layout::SwapRedBlue;
            break;
        case ShmBgrx8888:
        case ShmBgra8888:
            layout = Layout::Reversed;
            break;
        default:
            throw forms::Failure("the compositor offers an unsupported pixel format");
    }
    if (frame.stride < frame.width * 4) throw forms::Failure("the compositor's frame is too short");
    const int left = std::max(0, x);
    const int right = std::min(desktop.width(), x + frame.width);
    const int top = std::max(0, y);
    const int bottom = std::min(desktop.height(), y + frame.height);
    if (left >= right) return;
    for (int row = top; row < bottom; ++row) {
        int sourceRow = row - y;
        if (frame.yInverted) sourceRow = frame.height - 1 - sourceRow;
        const auto* from = reinterpret_cast<const std::uint32_t*>(
            frame.data + static_cast<std::size_t>(sourceRow) * frame.stride);
        copyRow(from + (left - x), desktop.row(row) + left, right - left, layout);
    }
}

}  // namespace wayland
