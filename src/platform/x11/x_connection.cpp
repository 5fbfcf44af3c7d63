// Opening and closing the capture code's X connection.
#include "platform/x11/x_connection.h"

#include <string>

#include "forms/failure.h"

namespace x11 {

std::shared_ptr<XConnection> XConnection::open(const char* name) {
    Display* display = XOpenDisplay(name);
    if (!display) {
        throw forms::Failure(std::string("cannot open the X display ") + XDisplayName(name));
    }
    return std::shared_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() { XCloseDisplay(display_); }

}  // namespace x11
