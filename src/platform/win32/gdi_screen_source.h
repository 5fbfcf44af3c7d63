// The screen source over GDI: window facts from user32, pixels through a DIB section.
#pragma once

#include "capture/screen_source.h"

namespace win32 {

class GdiScreenSource : public capture::ScreenSource {
  public:
    forms::NativeHandle desktopWindow() override;
    forms::NativeHandle foregroundWindow() override;
    capture::WindowRect primaryMonitor() override;
    capture::WindowRect virtualScreen() override;
    capture::WindowRect windowRect(forms::NativeHandle window) override;
    void copy(forms::NativeHandle window, capture::DcKind dc, int left, int top, int width,
              int height, capture::Picture& picture) override;
};

}  // namespace win32
