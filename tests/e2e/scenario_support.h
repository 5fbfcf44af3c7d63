// What the scenarios share: the main window's title, waiting for a condition, the
// controls' places from the layout, and temporary folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "e2e/x_session.h"

namespace e2e {

inline constexpr const char* kMainTitle = "Hemrit的抓屏器 ";

// How long a test waits for what should soon hold: two overloaded cores running many
// programs at once may take this long, and a passing run never waits it out.
inline constexpr double kEventually = 15;

// Polls condition until it holds or timeoutSeconds pass; returns whether it held.
bool waitFor(double timeoutSeconds, const std::function<bool()>& condition);
void sleepMs(int ms);

// A point inside a control of the main window, from its place in twips relative to the
// client area (frame offsets already added), at 15 twips per pixel.
struct ControlPlace {
    int left;
    int top;
    int width;
    int height;
};
namespace place {
inline constexpr ControlPlace P{690, 30, 2895, 270};
inline constexpr ControlPlace Check1{60 + 90, 1230 + 240, 2325, 225};
inline constexpr ControlPlace Text1{60 + 2430, 1230 + 240, 735, 255};
inline constexpr ControlPlace Op1{60 + 1260, 1230 + 540, 1035, 195};
inline constexpr ControlPlace Command2{60 + 2550, 1230 + 570, 1005, 525};
// The status line.
inline constexpr ControlPlace Lab{60, 2610, 3735, 195};
}  // namespace place

// The screen point at the middle of the control's caption side (a quarter in from its
// left, where check and option buttons have their text), at the window's twips per pixel.
void pointOf(const Rect& client, const ControlPlace& control, bool nearLeft, int& x, int& y,
             double twipsPerPixel = 15.0);

// Whether the screen shows the one-pixel red band just outside r, its corners left out.
bool redFrameAround(XSession& session, const Rect& r);
// Whether any red pixel lies on r or its one-pixel border.
bool anyRedAround(XSession& session, const Rect& r);

// Waits until the pixels of rect stop changing: three reads 100 ms apart are alike, so a
// repaint or a hover fading out has ended. The last read goes to shot; false if the pixels
// still changed after timeoutSeconds.
bool waitForSettledScreen(XSession& session, const Rect& rect, double timeoutSeconds,
                          Pixels& shot);

// A new empty folder below /tmp, or the folder given, with an ASCII name of its own; removed
// with its files when it ends.
class TempFolder {
  public:
    TempFolder();
    // One in parent, an existing folder, instead.
    explicit TempFolder(const std::string& parent);
    ~TempFolder();
    const std::string& path() const { return path_; }
    // path() with a trailing '/'.
    std::string slash() const { return path_ + "/"; }
    // The names of the files in it, sorted.
    std::vector<std::string> files() const;

  private:
    std::string path_;
};

}  // namespace e2e
