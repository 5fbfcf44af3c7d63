// Catches the X errors of one connection while it lives, so a vanished window or a refused
// request becomes a failure of the call, not the end of the process.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

class XErrorTrap {
  public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();  // waits for the server's answers, so no error of the scope comes later

    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits (where needed) until the server has answered every request so far; true when none
    // failed since the trap was set or last cleared.
    bool ok();
    // The first error code caught, 0 for none.
    int error() const { return error_; }
    void clear() { error_ = 0; }
    // Fails (forms::Failure) naming what when a request failed.
    void check(const char* what);

  private:
    static int handle(Display* display, XErrorEvent* event);

    Display* display_;
    int error_ = 0;
    XErrorTrap* outer_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace x11
