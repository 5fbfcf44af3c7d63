// A screen of known pixels for capture tests: every pixel tells its own position, windows
// are rectangles on it, and reads fail on demand.
#pragma once

#include <map>
#include <vector>

#include "capture/screen_source.h"

namespace fakes {

class FakeScreen : public capture::ScreenSource {
  public:
    struct Window {
        capture::WindowRect outer;  // frame included
        forms::Point client;        // top-left corner of the client area on the screen
    };
    struct Copy {
        forms::NativeHandle window;
        capture::DcKind dc;
        int left, top, width, height;
    };

    // 0x00XXXYYY for x, y below 4096: a copied picture shows where it came from.
    static std::uint32_t pixelAt(int x, int y) {
        return (static_cast<std::uint32_t>(x & 0xFFF) << 12) |
               static_cast<std::uint32_t>(y & 0xFFF);
    }

    forms::NativeHandle desktopWindow() override { return kDesktop; }
    forms::NativeHandle foregroundWindow() override { return foreground; }
    capture::WindowRect primaryMonitor() override { return primary; }
    capture::WindowRect virtualScreen() override { return {0, 0, width, height}; }
    capture::WindowRect windowRect(forms::NativeHandle window) override;
    void copy(forms::NativeHandle window, capture::DcKind dc, int left, int top, int width,
              int height, capture::Picture& picture) override;

    static constexpr forms::NativeHandle kDesktop = 1;
    int width = 1920;
    int height = 1080;
    forms::NativeHandle foreground = 0;
    capture::WindowRect primary{0, 0, 1920, 1080};
    std::map<forms::NativeHandle, Window> windows;
    bool failCopy = false;
    std::vector<Copy> copies;
};

}  // namespace fakes
