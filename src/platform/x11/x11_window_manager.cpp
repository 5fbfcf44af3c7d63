/*
 * Sends requests about Qt's windows over the X connection Qt itself uses, and does nothing when Qt
 * is not running on X11. Each request is flushed at once, but no answer is awaited, so a return
 * does not mean that the window has changed.
 */
#include "platform/x11/x11_window_manager.h"

#include <QGuiApplication>
// After Qt: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>

namespace x11 {
namespace {

Display* qtDisplay() {
    auto* x11App = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11App ? x11App->display() : nullptr;
}

}  // namespace

void activateThroughWindowManager(const QWidget& window) {
    Display* display = qtDisplay();
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // the request comes from a pager
    event.xclient.data.l[1] = CurrentTime;
    // Window managers listen on the root with these masks, so the message goes there and names its
    // target in the window field.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace x11

namespace x11 {

void placeInXPixels(QWidget& window, const QRect& rect) {
    Display* display = qtDisplay();
    // X rejects a zero width or height, and a negative one would become huge as unsigned.
    if (!display || rect.width() <= 0 || rect.height() <= 0) return;
    XMoveResizeWindow(display, static_cast<Window>(window.winId()), rect.x(), rect.y(),
                      static_cast<unsigned>(rect.width()), static_cast<unsigned>(rect.height()));
    XFlush(display);
}

}  // namespace x11
