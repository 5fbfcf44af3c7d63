// Output places in desktop pixels, and frames copied into the desktop picture.
#include "platform/wayland/output_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "forms/failure.h"

namespace wayland {
namespace {

// Checks the two steps that turn a set of outputs into one desktop picture. desktopRects gets
// logical places and sizes along with pixel sizes and must return pixel rectangles whose common
// corner is 0,0; desktopBounds takes the enclosing size from those. placeFrame gets raw frames in
// several pixel formats and must write them as 0xRRGGBB words at a given place, cutting off what
// falls outside. Each layout case runs as a test of its own, while the frame cases share a loop.
struct LayoutCase {
    const char* name;
    std::vector<LogicalOutput> outputs;
    std::vector<PixelRect> rects;
    PixelRect bounds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case's parameter is printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class DesktopRects : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DesktopRects, PlacesEachOutputInDevicePixels) {
    const LayoutCase& c = GetParam();
    const auto rects = desktopRects(c.outputs);
    EXPECT_EQ(rects, c.rects);
    // Takes the rectangles just computed, not the expected ones, so a misplaced output can show up
    // in both checks.
    EXPECT_EQ(desktopBounds(rects), c.bounds);
}

// In ScaleTwoBelowScaleOne, B's x of 100 becomes 200 by B's own scale of 800 / 400, while its y
// stays 720 because it touches A's bottom edge at pixel 720; the bounds then end at 720 + 600 =
// 1320.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DesktopRects,
    ::testing::Values(
        LayoutCase{"One", {{"A", 0, 0, 1280, 720, 1280, 720}}, {{0, 0, 1280, 720}},
                   {0, 0, 1280, 720}},
        LayoutCase{"SideBySideOfDifferentHeights",
                   {{"A", 0, 0, 1280, 720, 1280, 720}, {"B", 1280, 0, 800, 600, 800, 600}},
                   {{0, 0, 1280, 720}, {1280, 0, 800, 600}},
                   {0, 0, 2080, 720}},
        // Scale 2: 1280x720 pixels shown as 640x360 logical units.
        LayoutCase{"ScaledTwice",
                   {{"A", 0, 0, 640, 360, 1280, 720}, {"B", 640, 0, 640, 360, 1280, 720}},
                   {{0, 0, 1280, 720}, {1280, 0, 1280, 720}},
                   {0, 0, 2560, 720}},
        // An output left of or above the origin moves the desktop's corner there.
        LayoutCase{"LeftOfTheOrigin",
                   {{"A", 0, 0, 1280, 720, 1280, 720}, {"B", -800, 100, 800, 600, 800, 600}},
                   {{800, 0, 1280, 720}, {0, 100, 800, 600}},
                   {0, 0, 2080, 720}},
        // Mixed and fractional scales: touching outputs touch in pixels too.
        LayoutCase{"ScaleOneBesideScaleTwo",
                   {{"A", 0, 0, 1280, 720, 1280, 720}, {"B", 1280, 0, 400, 300, 800, 600}},
                   {{0, 0, 1280, 720}, {1280, 0, 800, 600}},
                   {0, 0, 2080, 720}},
        LayoutCase{"ScaleTwoBelowScaleOne",
                   {{"A", 0, 0, 1280, 720, 1280, 720}, {"B", 100, 720, 400, 300, 800, 600}},
                   {{0, 0, 1280, 720}, {200, 720, 800, 600}},
                   {0, 0, 1280, 1320}},
        LayoutCase{"ScaleOneAndAHalfBesideScaleOne",
                   {{"A", 0, 0, 853, 480, 1280, 720}, {"B", 853, 0, 800, 600, 800, 600}},
                   {{0, 0, 1280, 720}, {1280, 0, 800, 600}},
                   {0, 0, 2080, 720}},
        LayoutCase{"ScaleTwoLeftOfScaleOne",
                   {{"A", 0, 0, 1280, 720, 1280, 720}, {"B", -400, 0, 400, 300, 800, 600}},
                   {{800, 0, 1280, 720}, {0, 0, 800, 600}},
                   {0, 0, 2080, 720}},
        LayoutCase{"None", {}, {}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// wl_shm formats.
constexpr std::uint32_t Xrgb = 1;
constexpr std::uint32_t Xbgr = 0x34324258;
constexpr std::uint32_t Bgrx = 0x34325842;
constexpr std::uint32_t Rgb565 = 0x36314752;

// A 2x2 frame of known words, rows padded to a 12-byte stride.
struct Frame {
    // The third word of each row is padding: if the stride were ignored, 0xDEAD would turn up as a
    // pixel.
    std::vector<std::uint32_t> words{0x00112233, 0x00445566, 0xDEAD, 0x00778899, 0x00AABBCC, 0xBEEF};
    FrameView view(std::uint32_t format, bool yInverted = false) const {
        // The view points into words, so the Frame must outlive it.
        return {reinterpret_cast<const std::uint8_t*>(words.data()), 2, 2, 12, format, yInverted};
    }
};

std::vector<std::uint32_t> pixels(const capture::Picture& picture) {
    // Reads the picture as one unbroken run, which is right only while its rows have no padding
    // between them.
    return {picture.data(), picture.data() + picture.width() * picture.height()};
}

TEST(PlaceFrame, CopiesRowsOfEachFormatAtTheirPlace) {
    const Frame frame;
    struct Case {
        const char* name;
        FrameView view;
        int x, y;
        std::vector<std::uint32_t> expected;  // a 3x2 desktop, cleared to 0
    };
    // In bgrx the word 0x00112233 has blue 0x00 on top, then green 0x11 and red 0x22, giving
    // 0x221100. "clipped top" at 1,-1 loses the frame's first row above the desktop, so 0x778899
    // lands in row 0, column 1.
    const std::vector<Case> cases = {
        {"xrgb", frame.view(Xrgb), 0, 0, {0x112233, 0x445566, 0, 0x778899, 0xAABBCC, 0}},
        {"xbgr", frame.view(Xbgr), 0, 0, {0x332211, 0x665544, 0, 0x998877, 0xCCBBAA, 0}},
        {"bgrx", frame.view(Bgrx), 0, 0, {0x221100, 0x554400, 0, 0x887700, 0xBBAA00, 0}},
        {"y inverted", frame.view(Xrgb, true), 0, 0,
         {0x778899, 0xAABBCC, 0, 0x112233, 0x445566, 0}},
        {"clipped right", frame.view(Xrgb), 2, 0, {0, 0, 0x112233, 0, 0, 0x778899}},
        {"clipped top", frame.view(Xrgb), 1, -1, {0, 0x778899, 0xAABBCC, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        capture::Picture desktop(3, 2);
        // Pixels the frame does not cover must compare as 0, whatever a new picture holds.
        std::fill(desktop.data(), desktop.data() + 6, 0u);
        placeFrame(c.view, c.x, c.y, desktop);
        EXPECT_EQ(pixels(desktop), c.expected) << c.name;
    }
}

TEST(PlaceFrame, RefusesFramesItCannotRead) {
    const Frame frame;
    capture::Picture desktop(3, 2);
    EXPECT_THROW(placeFrame(frame.view(Rgb565), 0, 0, desktop), forms::Failure);
    FrameView shortRows = frame.view(Xrgb);
    // Two 32-bit pixels take 8 bytes, so rows 4 bytes apart would overlap.
    shortRows.stride = 4;
    EXPECT_THROW(placeFrame(shortRows, 0, 0, desktop), forms::Failure);
}

}  // namespace
}  // namespace wayland
