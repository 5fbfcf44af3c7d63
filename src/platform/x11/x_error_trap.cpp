// Xlib has one error handler per process: the innermost trap of the failing connection
// takes the error, errors of other connections go on to the handler that was there before.
#include "platform/x11/x_error_trap.h"

#include <string>

#include "forms/failure.h"

namespace x11 {

namespace {

XErrorTrap* innermost = nullptr;

// Waits for the server only while a request is unanswered: after a request with a reply,
// every error of the requests before it has arrived, and a round trip is saved.
void settle(Display* display) {
    if (LastKnownRequestProcessed(display) + 1 < NextRequest(display)) XSync(display, False);
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(innermost) {
    settle(display_);  // errors of earlier requests are not this scope's
    previous_ = XSetErrorHandler(&XErrorTrap::handle);
    innermost = this;
}

XErrorTrap::~XErrorTrap() {
    settle(display_);
    innermost = outer_;
    XSetErrorHandler(previous_);
}

bool XErrorTrap::ok() {
    settle(display_);
    return error_ == 0;
}

void XErrorTrap::check(const char* what) {
    if (ok()) return;
    char text[256] = {};
    XGetErrorText(display_, error_, text, sizeof text);
    throw forms::Failure(std::string(what) + ": " + text);
}

int XErrorTrap::handle(Display* display, XErrorEvent* event) {
    for (XErrorTrap* trap = innermost; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            if (trap->error_ == 0) trap->error_ = event->error_code;
            return 0;
        }
    }
    XErrorTrap* outermost = innermost;
    while (outermost && outermost->outer_) outermost = outermost->outer_;
    return outermost && outermost->previous_ ? outermost->previous_(display, event) : 0;
}

}  // namespace x11
