// A connection of the capture code's own to the X server, independent of the toolkit's,
// shared by the objects that read the screen through it.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace x11 {

class XConnection {
  public:
    // Opens the display named by $DISPLAY, or by name; fails (forms::Failure) when it cannot.
    static std::shared_ptr<XConnection> open(const char* name = nullptr);
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

  private:
    explicit XConnection(Display* display) : display_(display) {}
    Display* display_;
};

}  // namespace x11
