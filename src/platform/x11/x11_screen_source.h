// The screen source on X11, over a connection of its own: the root window is the desktop,
// _NET_ACTIVE_WINDOW the foreground window, the window manager's frame its outer rectangle.
#pragma once

#include <memory>

#include "capture/screen_source.h"

namespace x11 {

class RootReader;
class XConnection;

// Every copy reads the root window, so it holds what is on the screen at the window's
// place, other windows over it included, as a copy from a window's DC does on Windows.
class X11ScreenSource : public capture::ScreenSource {
  public:
    // Opens the display named by $DISPLAY, or by name; fails when it cannot.
    explicit X11ScreenSource(const char* displayName = nullptr);
    ~X11ScreenSource() override;

    forms::NativeHandle desktopWindow() override;
    // The root window, which spans every monitor.
    capture::WindowRect virtualScreen() override;
    forms::NativeHandle foregroundWindow() override;
    // The RandR monitor marked primary, else the first one, else the whole root window.
    capture::WindowRect primaryMonitor() override;
    capture::WindowRect windowRect(forms::NativeHandle window) override;
    void copy(forms::NativeHandle window, capture::DcKind dc, int left, int top, int width,
              int height, capture::Picture& picture) override;

    RootReader& reader() { return *reader_; }

  private:
    // Whether a window manager announces itself the EWMH way: then it names the active
    // window, and its absence means there is none.
    bool managedByEwmh();
    // The window the keys go to, by the focus or else the pointer.
    unsigned long focusedWindow();
    // The ancestor of window that is a child of the root: the frame a reparenting window
    // manager put around it, or the window itself. 0 when the window is gone.
    unsigned long frameOf(unsigned long window);
    // The top-left corner of the window's DC in root coordinates; fails when it is gone.
    void dcOrigin(unsigned long window, capture::DcKind dc, std::int64_t& x, std::int64_t& y);

    std::shared_ptr<XConnection> connection_;
    std::unique_ptr<RootReader> reader_;
    unsigned long activeWindow_;       // the atom _NET_ACTIVE_WINDOW
    unsigned long supportingWmCheck_;  // the atom _NET_SUPPORTING_WM_CHECK
};

}  // namespace x11
