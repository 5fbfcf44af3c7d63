// A window whose every pixel the test knows, painted by the server from a background
// pixmap so that it stays right without a client redrawing it.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

#include "e2e/known_colour.h"
#include "e2e/x_session.h"

namespace e2e {

class KnownPixelsWindow {
  public:
    static constexpr const char* kTitle = "grab-e2e-pixels";

    KnownPixelsWindow(XSession& session, Rect rect);
    ~KnownPixelsWindow();

    Window window() const { return window_; }
    // The colour at (x, y) of the client area.
    static unsigned colourAt(int x, int y) { return known_pixels::colourAt(x, y); }
    // How many pixels of picture, read from the screen rectangle taken, differ from what a
    // known pixels window with its client area at client shows there.
    static std::size_t differing(const Pixels& picture, const Rect& taken, const Rect& client);

  private:
    XSession& session_;
    Window window_ = 0;
    Pixmap pixmap_ = 0;
};

}  // namespace e2e
