/*
 * Paints a computed colour pattern into a server-side pixmap, makes it the background of a plain
 * top-level window, and waits until that window is really shown. The constructor returns only once
 * the window is viewable and the session finds it by its title, and throws after ten seconds
 * otherwise. The static count checks a picture against the same colour formula and needs neither
 * the window nor the server. The session must outlive the object, because the destructor frees the
 * window and the pixmap through its display.
 */
#include "e2e/known_pixels.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace e2e {

std::size_t KnownPixelsWindow::differing(const Pixels& picture, const Rect& taken,
                                         const Rect& client) {
    // Each picture position goes to screen coordinates through taken and then to the client area:
    // with taken.x 50, client.x 40 and x 3 the expected colour is that of column 13. The formula
    // has no bounds, so pixels of taken outside client are compared as if the pattern went on
    // there. An empty taken gives 0.
    std::size_t count = 0;
    for (int y = 0; y < taken.height; ++y) {
        for (int x = 0; x < taken.width; ++x) {
            count += picture.at(x, y) != colourAt(taken.x + x - client.x, taken.y + y - client.y);
        }
    }
    return count;
}

KnownPixelsWindow::KnownPixelsWindow(XSession& session, Rect rect) : session_(session) {
    Display* display = session.display();
    const int screen = DefaultScreen(display);
    window_ = XCreateSimpleWindow(display, session.root(), rect.x, rect.y,
                                  static_cast<unsigned>(rect.width),
                                  static_cast<unsigned>(rect.height), 0, 0, 0);
    pixmap_ = XCreatePixmap(display, window_, static_cast<unsigned>(rect.width),
                            static_cast<unsigned>(rect.height),
                            static_cast<unsigned>(DefaultDepth(display, screen)));
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen),
                     static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 32, 0);
    // The buffer must come from malloc, because XDestroyImage frees it together with the image.
    // XCreateImage was given 0 as the line length, so it worked out bytes_per_line itself, with
    // lines padded to 32 bits.
    image->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(image->bytes_per_line) * rect.height));
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) XPutPixel(image, x, y, colourAt(x, y));
    }
    GC gc = XCreateGC(display, pixmap_, 0, nullptr);
    XPutImage(display, pixmap_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(rect.width),
              static_cast<unsigned>(rect.height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    // Set before the window is mapped, since changing a background does not repaint what is
    // already on the screen.
    XSetWindowBackgroundPixmap(display, window_, pixmap_);

    XStoreName(display, window_, kTitle);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window_, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kTitle),
                    static_cast<int>(std::strlen(kTitle)));
    // Placed where asked: the window manager honours a position the user gave.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = rect.x;
    hints.y = rect.y;
    hints.width = rect.width;
    hints.height = rect.height;
    XSetWMNormalHints(display, window_, &hints);
    XMapWindow(display, window_);
    XSync(display, False);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(10);
    auto nextMap = start + std::chrono::seconds(2);
    while (!session.isViewable(window_) || !session.findClient(kTitle)) {
        // A map request that openbox dropped while busy is asked for again.
        if (std::chrono::steady_clock::now() > nextMap && !session.isViewable(window_)) {
            XUnmapWindow(display, window_);
            XMapWindow(display, window_);
            XSync(display, False);
            // While the window stays unviewable the request is repeated about 2, 4, 6 and 8
            // seconds after the start.
            nextMap += std::chrono::seconds(2);
        }
        if (std::chrono::steady_clock::now() > end) {
            throw std::runtime_error(
                "the known pixels window was not shown on " + session.displayName() + " (" +
                std::to_string(session.clientWindows().size()) + " managed windows, viewable " +
                std::to_string(session.isViewable(window_)) + ", openbox running " +
                std::to_string(session.windowManagerRunning()) + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

KnownPixelsWindow::~KnownPixelsWindow() {
    Display* display = session_.display();
    XDestroyWindow(display, window_);
    XFreePixmap(display, pixmap_);
    // Waits until the server has handled the destruction, so the window no longer exists when the
    // destructor returns.
    XSync(display, False);
}

}  // namespace e2e
