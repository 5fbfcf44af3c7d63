#include "platform/x11/x11_display_check.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace x11 {
namespace {

int displayLost(Display*) {
    std::fputs("grab: the connection to the X display was lost\n", stderr);
    std::_Exit(1);
}

}  // namespace

bool displayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

void exitWhenDisplayLost() { XSetIOErrorHandler(displayLost); }

}  // namespace x11
