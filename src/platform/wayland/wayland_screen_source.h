// The screen source on Wayland: the desktop is every output stitched in layout pixels, read
// over screencopy, else through KWin's screenshot interface, else from a ScreenCast portal
// session, else through the Screenshot portal. The foreground window and its rectangle come
// from sway's IPC or a KWin script, else (GNOME) from a ScreenCast session of one window the
// user picks once. During a selection the desktop is frozen as it was at its start, and
// copies read that picture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/screen_source.h"
#include "platform/wayland/output_layout.h"
#include "platform/wayland/restore_token_slot.h"
#include "platform/wayland/sway_tree.h"

namespace wayland {

class KWinScreenshot;
class KWinWindows;
class PortalScreenshot;
class ScreenCastSource;
class ScreencopyReader;
class WaylandConnection;

// The outputs' rectangles in one picture of the whole layout width x height pixels (the
// Screenshot portal's), each scaled by the picture's pixels per logical unit.
std::vector<PixelRect> portalRects(std::vector<LogicalOutput> places, int width, int height);

class WaylandScreenSource : public capture::ScreenSource {
  public:
    // The handle of the desktop: no sway window has it.
    static constexpr forms::NativeHandle DesktopHandle = -1;
    // The window the user shares through the ScreenCast portal.
    static constexpr forms::NativeHandle SharedWindowHandle = -2;
    // How long a capture waits for the user to pick the window to share.
    static constexpr int WindowPickWaitMs = 120000;

    // Probes what the session offers, in this order: screencopy, KWin's screenshot interface,
    // the ScreenCast portal (its restore token kept in tokens), the Screenshot portal. Without
    // any, copies fail and whyUnavailable() says why. GRAB_SCREEN_SOURCE (screencopy, portal,
    // screencast, screenshot) narrows the choice. Where the session tells no window's place but
    // offers the ScreenCast portal, the active window is one window shared through it (its
    // token in windowTokens): asked of the user at the first such capture, or restored at once.
    explicit WaylandScreenSource(RestoreTokenSlot tokens = {}, RestoreTokenSlot windowTokens = {});
    ~WaylandScreenSource() override;

    forms::NativeHandle desktopWindow() override { return DesktopHandle; }
    // The output at the layout's origin, else the first: Wayland names no primary output.
    capture::WindowRect primaryMonitor() override;
    capture::WindowRect virtualScreen() override;
    forms::NativeHandle foregroundWindow() override;
    capture::WindowRect windowRect(forms::NativeHandle window) override;
    void copy(forms::NativeHandle window, capture::DcKind dc, int left, int top, int width,
              int height, capture::Picture& picture) override;

    // Empty when some source is there.
    const std::string& whyUnavailable() const { return unavailable_; }
    // Whether the active window can be captured (sway's IPC, KWin's scripting, a window
    // shared through the ScreenCast portal).
    bool knowsWindows() const;
    // The outputs' rectangles in desktop pixels as of the last read (read now if none yet).
    const std::vector<PixelRect>& outputRects();
    PixelRect desktopBounds();
    // The outputs' names, in the order of outputRects().
    const std::vector<std::string>& outputNames() const { return names_; }

    // Reads the desktop once and serves every copy from that picture until thaw().
    void freeze();
    void thaw();
    bool frozen() const { return frozen_; }
    const capture::Picture& frozenPicture() const { return desktop_; }

  private:
    void readDesktop();
    void readCast();
    void startWindowCast();
    void readSharedWindow();
    void readIfNeeded();
    void readKWinScreenshot();
    // The window's rectangles in desktop pixels, from sway or KWin; none when it is gone.
    std::optional<SwayWindow> findWindow(forms::NativeHandle window);

    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<ScreencopyReader> reader_;
    std::unique_ptr<KWinScreenshot> kwinScreenshot_;
    std::unique_ptr<KWinWindows> kwinWindows_;
    std::unique_ptr<ScreenCastSource> cast_;
    RestoreTokenSlot windowTokens_;
    bool windowCastOffered_ = false;
    std::unique_ptr<ScreenCastSource> windowCast_;
    capture::Picture sharedWindow_;
    bool sharedWindowRead_ = false;  // by windowRect, for the copy that follows
    std::unique_ptr<PortalScreenshot> portal_;
    std::string unavailable_;
    std::string swaySocket_;
    capture::Picture desktop_;
    std::vector<PixelRect> rects_;
    std::vector<std::string> names_;
    std::vector<LogicalOutput> placesAtRead_;
    bool frozen_ = false;
};

}  // namespace wayland
