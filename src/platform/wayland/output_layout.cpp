/*
 * Arranges the outputs' device pixels as one desktop picture and copies frames into it.
 * desktopRects() runs axisPlaces() once for x and once for y, then shifts the result so that it
 * starts at (0, 0). desktopBounds() relies on that shift when it measures the picture's size.
 * placeFrame() clips one output's frame to the picture and has copyRow() bring each row into the
 * picture's pixel order.
 */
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

// Position 100 on an output 1280 wide with 1920 pixels becomes 150. An extent of zero or less
// returns the position unchanged instead of dividing by it.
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
                // Swaps the outer two colour bytes and clears the top one: 0xFF332211 becomes
                // 0x00112233.
                to[i] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
            }
            return;
        case Layout::Reversed:
            // Reverses all four bytes, then clears the top one: 0x332211FF becomes 0xFF112233 and
            // then 0x00112233.
            for (int i = 0; i < count; ++i) to[i] = __builtin_bswap32(from[i]) & 0x00FFFFFFu;
            return;
    }
}

}  // namespace

namespace {

// Ranges that merely meet do not overlap: 0 to 1080 and 1080 to 2160 give false. Outputs that
// touch only at a corner are therefore not neighbours.
bool overlaps(int start, int extent, int otherStart, int otherExtent) {
    return start < otherStart + otherExtent && otherStart < start + extent;
}

// Where an output's pixels start along one axis. An output that touches another on its left
// (or above it) starts where that one's pixels end, whatever either's scale: with mixed or
// fractional scales the logical place times the output's own ratio would leave a gap or lay
// the outputs over each other. Outputs are placed in logical order, so the one touched is
// placed first.
template <class Logical, class Extent, class Across, class AcrossExtent, class Pixels, class Place>
std::vector<int> axisPlaces(const std::vector<LogicalOutput>& outputs, Logical logical,
                            Extent extent, Across across, AcrossExtent acrossExtent,
                            Pixels pixels, Place placeOf) {
    // Sorts indices and not the outputs, so places comes back in the caller's order. The member
    // pointers let one body serve both axes.
    std::vector<std::size_t> order(outputs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return outputs[a].*logical < outputs[b].*logical;
    });
    std::vector<int> places(outputs.size());
    std::vector<bool> placed(outputs.size(), false);
    for (const std::size_t i : order) {
        const LogicalOutput& o = outputs[i];
        // Stands only if the loop below finds no neighbour that this output touches.
        places[i] = placeOf(o);
        for (const std::size_t j : order) {
            const LogicalOutput& p = outputs[j];
            // Take output A at 0, 1280 wide with 1920 pixels, and B at 1280 with ratio 1. B's own
            // ratio would put it at 1280, over A's pixels; touching A puts it at 0 + 1920. The
            // placed test also keeps an output from being compared with itself.
            if (!placed[j] || p.*logical + p.*extent != o.*logical ||
                !overlaps(o.*across, o.*acrossExtent, p.*across, p.*acrossExtent)) {
                continue;
            }
            places[i] = places[j] + p.*pixels;
            // With several neighbours on that side, the first in logical order decides.
            break;
        }
        placed[i] = true;
    }
    return places;
}

}  // namespace

std::vector<PixelRect> desktopRects(const std::vector<LogicalOutput>& outputs) {
    const std::vector<int> xs = axisPlaces(
        outputs, &LogicalOutput::logicalX, &LogicalOutput::logicalWidth, &LogicalOutput::logicalY,
        &LogicalOutput::logicalHeight, &LogicalOutput::pixelWidth, [](const LogicalOutput& o) {
            return scaled(o.logicalX, o.pixelWidth, o.logicalWidth);
        });
    const std::vector<int> ys = axisPlaces(
        outputs, &LogicalOutput::logicalY, &LogicalOutput::logicalHeight, &LogicalOutput::logicalX,
        &LogicalOutput::logicalWidth, &LogicalOutput::pixelHeight, [](const LogicalOutput& o) {
            return scaled(o.logicalY, o.pixelHeight, o.logicalHeight);
        });
    std::vector<PixelRect> rects;
    int minX = INT_MAX;
    int minY = INT_MAX;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const PixelRect r{xs[i], ys[i], outputs[i].pixelWidth, outputs[i].pixelHeight};
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        rects.push_back(r);
    }
    // Outputs may lie at negative places: x positions -1920 and 0 become 0 and 1920.
    for (PixelRect& r : rects) {
        r.x -= minX;
        r.y -= minY;
    }
    return rects;
}

PixelRect desktopBounds(const std::vector<PixelRect>& rects) {
    PixelRect bounds;
    for (const PixelRect& r : rects) {
        // Measures right and bottom edges from 0, so it gives the true size only for rectangles
        // already shifted as desktopRects() does.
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
    // copyRow() reads four bytes for each pixel, so a shorter stride would make a row run into the
    // next one and the last row past the data.
    if (frame.stride < frame.width * 4) throw forms::Failure("the compositor's frame is too short");
    // A frame 1920 wide at x = -100 on a desktop 1820 wide gives left 0 and right 1820; its first
    // 100 columns are skipped through left - x below.
    const int left = std::max(0, x);
    const int right = std::min(desktop.width(), x + frame.width);
    const int top = std::max(0, y);
    const int bottom = std::min(desktop.height(), y + frame.height);
    // A negative count would turn into a huge size in copyRow()'s memcpy. The rows need no such
    // test, as the loop does not run when top is not above bottom.
    if (left >= right) return;
    for (int row = top; row < bottom; ++row) {
        int sourceRow = row - y;
        // Inverted frames store the bottom row first: with 1080 rows, row 0 is read from row 1079.
        if (frame.yInverted) sourceRow = frame.height - 1 - sourceRow;
        const auto* from = reinterpret_cast<const std::uint32_t*>(
            frame.data + static_cast<std::size_t>(sourceRow) * frame.stride);
        copyRow(from + (left - x), desktop.row(row) + left, right - left, layout);
    }
}

}  // namespace wayland
