// The GDI screen source reads back a known pattern that a window of the test paints.
#include "platform/win32/gdi_screen_source.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "capture/bmp_encoder.h"
#include "capture/picture.h"
#include "check.h"
#include "e2e/known_colour.h"
#include "forms/failure.h"
#include "message_pump.h"

namespace {

// Away from the screen's corner, so that a mix-up of screen and window coordinates shows as a
// shifted pattern.
constexpr int kLeft = 40;
constexpr int kTop = 50;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The known pixels of the end-to-end tests, so both screen sources face the same pattern.
using known_pixels::colourAt;

LRESULT CALLBACK patternProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wParam, lParam);
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = colourAt(x, y);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the bitmap top-down, so row 0 of pixels is the top row of the
    // window. With a positive height the pattern would be painted upside down.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, which lets y * kWidth + x address the buffer
    // directly.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &paint);
    SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels.data(), &info,
                      DIB_RGB_COLORS);
    EndPaint(hwnd, &paint);
    return 0;
}

// A borderless topmost window at a known place, showing the pattern.
struct PatternWindow {
    HWND hwnd = nullptr;
    explicit PatternWindow(int left = kLeft, int top = kTop) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = patternProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"grab_win32_tests_pattern";
        // Each later window registers the same name again; that call fails harmlessly, as the
        // class from the first one stays registered.
        RegisterClassW(&windowClass);
        // A popup without a border has a client area as large as the window, so its client and
        // window DCs share one origin and the tests can use the same offsets for both. Topmost
        // keeps ordinary windows from covering the pattern when the desktop is read.
        hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"",
                               WS_POPUP | WS_VISIBLE, left, top, kWidth, kHeight, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
        // UpdateWindow has the pattern painted at once, without waiting for the queue; the pumping
        // then gives the desktop time to show it before a test reads the screen.
        UpdateWindow(hwnd);
        pumpFor(500);
    }
    ~PatternWindow() { DestroyWindow(hwnd); }
    forms::NativeHandle handle() const { return reinterpret_cast<forms::NativeHandle>(hwnd); }
};

struct MemorySink : capture::ByteSink {
    std::vector<unsigned char> bytes;
    // Appends, so the bytes come out whole however many pieces the encoder writes.
    void write(const void* data, std::size_t size) override {
        const auto* from = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), from, from + size);
    }
};

std::vector<unsigned char> bmpOf(const capture::Picture& picture) {
    MemorySink sink;
    capture::BmpEncoder().write(picture, sink);
    return sink.bytes;
}

// Counts the pixels of picture that differ from the pattern shifted by (dx, dy).
int mismatches(const capture::Picture& picture, int dx, int dy) {
    // With dx = 5 and dy = 7, pixel (0, 0) must equal colourAt(5, 7). An empty picture has no
    // mismatches, so callers check its size as well.
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != colourAt(x + dx, y + dy)) ++wrong;
    return wrong;
}

}  // namespace

WIN32_TEST(GdiScreenSource, CopiesThePatternFromEveryDc) {
    PatternWindow window;
    win32::GdiScreenSource source;
    // The desktop rows use screen coordinates, the window rows the window's own. In the second row
    // the copy starts at (45, 57) on the screen, which is (5, 7) in the pattern, and its last
    // pixel is (24, 16) there.
    const struct {
        forms::NativeHandle from;
        capture::DcKind dc;
        int left, top, width, height;  // in the DC
        int dx, dy;                    // where that lands in the pattern
    } cases[] = {
        {source.desktopWindow(), capture::DcKind::Client, kLeft, kTop, kWidth, kHeight, 0, 0},
        {source.desktopWindow(), capture::DcKind::Window, kLeft + 5, kTop + 7, 20, 10, 5, 7},
        {window.handle(), capture::DcKind::Client, 0, 0, kWidth, kHeight, 0, 0},
        {window.handle(), capture::DcKind::Window, 8, 4, 16, 16, 8, 4},
    };
    for (const auto& c : cases) {
        capture::Picture picture;
        source.copy(c.from, c.dc, c.left, c.top, c.width, c.height, picture);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        EXPECT_EQ(mismatches(picture, c.dx, c.dy), 0);
    }
}

WIN32_TEST(GdiScreenSource, ReusesAPictureOfAnotherSize) {
    PatternWindow window;
    win32::GdiScreenSource source;
    // Starts larger than the copy, so stale dimensions or rows of the old picture would show up
    // below.
    capture::Picture picture(300, 200);
    source.copy(window.handle(), capture::DcKind::Client, 1, 2, 10, 3, picture);
    EXPECT_EQ(picture.width(), 10);
    EXPECT_EQ(picture.height(), 3);
    EXPECT_EQ(mismatches(picture, 1, 2), 0);
    // A width of zero is no failure: it leaves the picture empty, although it held 10 x 3 pixels
    // before.
    source.copy(window.handle(), capture::DcKind::Client, 0, 0, 0, 5, picture);
    EXPECT_TRUE(picture.empty());
}

WIN32_TEST(GdiScreenSource, KnowsTheWindowRectangle) {
    PatternWindow window;
    win32::GdiScreenSource source;
    // Right and bottom are exclusive: 40 + 64 = 104 and 50 + 48 = 98.
    const capture::WindowRect expected{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    EXPECT_TRUE(source.windowRect(window.handle()) == expected);
    // A null handle gives the default rectangle and not an exception, unlike a copy from a window
    // that is gone.
    EXPECT_TRUE(source.windowRect(0) == capture::WindowRect{});
    EXPECT_TRUE(source.desktopWindow() != 0);
    // Every monitor, the primary one among them.
    const capture::WindowRect all = source.virtualScreen();
    // The primary monitor starts at (0, 0), and monitors to its left or above it have negative
    // coordinates, so the union can't start beyond zero.
    EXPECT_TRUE(all.left <= 0 && all.top <= 0);
    // GetSystemMetrics returns 0 on failure; the second check keeps that from passing as a screen
    // of no width.
    EXPECT_TRUE(all.right >= GetSystemMetrics(SM_CXSCREEN) && GetSystemMetrics(SM_CXSCREEN) > 0);
    EXPECT_TRUE(all.bottom >= GetSystemMetrics(SM_CYSCREEN) && GetSystemMetrics(SM_CYSCREEN) > 0);
}

WIN32_TEST(GdiScreenSource, AGoneWindowCannotBeRead) {
    // Kept outside the block, so the handle outlives its window, which the destructor destroys at
    // the closing brace.
    forms::NativeHandle gone = 0;
    {
        PatternWindow window;
        gone = window.handle();
    }
    win32::GdiScreenSource source;
    capture::Picture picture;
    EXPECT_THROW(source.copy(gone, capture::DcKind::Client, 0, 0, 4, 4, picture), forms::Failure);
    EXPECT_THROW(source.copy(gone, capture::DcKind::Window, 0, 0, 4, 4, picture), forms::Failure);
}

WIN32_TEST(GdiScreenSource, ACopyEncodesToTheSameFileAsItsPixels) {
    PatternWindow window;
    win32::GdiScreenSource source;
    capture::Picture copied;
    source.copy(source.desktopWindow(), capture::DcKind::Client, kLeft, kTop, kWidth, kHeight,
                copied);
    capture::Picture pattern(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pattern.setPixel(x, y, colourAt(x, y));
    // Both pictures go through the same encoder, so a copy that differed in size, row order or
    // colour would give other bytes.
    EXPECT_TRUE(bmpOf(copied) == bmpOf(pattern));
}

WIN32_TEST(GdiScreenSource, PartsOutsideTheScreenComeOutBlack) {
    // At the screen's corner the pattern meets the edge, so the pixels next to the black part are
    // known too.
    PatternWindow window(0, 0);
    win32::GdiScreenSource source;
    capture::Picture picture;
    source.copy(source.desktopWindow(), capture::DcKind::Client, -8, -4, 24, 12, picture);
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // The copy starts at (-8, -4), so its first 8 columns and 4 rows lie off the screen.
            // Pixel (8, 4) is (0, 0) of the pattern and the last one, (23, 11), is (15, 7).
            const bool outside = x < 8 || y < 4;
            if (picture.pixel(x, y) != (outside ? 0u : colourAt(x - 8, y - 4))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}
