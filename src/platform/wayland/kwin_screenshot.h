// KWin's own screenshot interface (org.kde.KWin.ScreenShot2) as a screen source: the whole
// workspace at its native resolution, written by KWin into a pipe, without a dialog. KWin
// serves it only to programs whose installed desktop entry lists the interface under
// X-KDE-DBUS-Restricted-Interfaces and names the program by its full path.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/picture.h"

namespace wayland {

// What KWin says of the picture it writes: a QImage format number, sizes in pixels.
struct RawPictureHeader {
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Turns the bytes KWin wrote into the desktop picture; fails (forms::Failure) for a format it
// does not know, a stride shorter than a row, or fewer bytes than the picture needs.
void decodeRawPicture(const RawPictureHeader& header, const std::vector<std::uint8_t>& bytes,
                      capture::Picture& desktop);

class KWinScreenshot {
  public:
    // Whether the session bus has KWin's screenshot service (KWin offers it only while
    // compositing with OpenGL).
    static bool offered();

    // The whole workspace in device pixels; fails (forms::Failure) when KWin refuses, with
    // the reason, or writes less than it announced in time.
    void read(capture::Picture& desktop);

    // Whether KWin refused this program the interface, which it does for good.
    bool refused() const { return refused_; }

  private:
    bool refused_ = false;
};

}  // namespace wayland
