// A private X server (Xvfb) with a window manager (openbox) for the tests, and the window
// queries they need. The display number is the first free one from :40 (or the number
// asked for) up, among the next 60.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/child_process.h"

namespace e2e {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels as 0xRRGGBB, row by row from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned> rgb;
    unsigned at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// What the session's screen is like beyond its size.
struct ScreenSetup {
    int depth = 24;
    // Without one, the windows are the root's children and the active one has the focus.
    bool windowManager = true;
};

class XSession {
  public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

    // Starts the server (width x height x depth) and the window manager; throws when no
    // display could be started.
    explicit XSession(int width = kWidth, int height = kHeight, int firstDisplay = 40,
                      ScreenSetup setup = {});
    ~XSession();

    const std::string& displayName() const { return name_; }
    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    // The managed top-level client windows, from the window manager's list; without one,
    // the root's children from the bottom of the stack up.
    std::vector<Window> clientWindows();
    std::string windowName(Window window);
    std::optional<Window> findClient(const std::string& name);
    bool isViewable(Window window);
    // Whether the window still exists, shown or not.
    bool exists(Window window);
    // The process the window belongs to, as its program tells the window manager, or 0.
    long windowProcess(Window window);
    // Whether the window asks to be managed as a dialog box.
    bool isDialog(Window window);
    Window activeWindow();
    void activate(Window window);
    // Asks the window manager to close the window, as its close button does.
    void requestClose(Window window);
    // The client area's origin on the screen, as xwininfo gives it.
    Rect clientRect(Window window);
    // The window manager's frame around the client (the client itself without one).
    Rect frameRect(Window window);
    Pixels readScreen(const Rect& rect);
    // Whether another client holds the pointer grabbed, as grab does during a selection.
    bool pointerGrabbed();
    // Whether the server holds the key of that keysym down.
    bool keyDown(KeySym keysym);
    // Replaces the X resources (RESOURCE_MANAGER on the root) that programs read at start.
    void setResources(const std::string& resources);
    void removeRootProperty(const char* name);
    // Lays the one screen out as these monitors, the first the primary, as
    // xrandr --setmonitor does; an empty list gives the screen back as one monitor.
    void setMonitors(const std::vector<Rect>& monitors);
    bool windowManagerRunning() { return windowManager_ && windowManager_->running(); }
    // Ends the X server under the programs still connected to it; display() is gone after.
    void killServer();

  private:
    bool startServer(int number, const std::string& screen);
    bool launchServer(const std::string& number, const std::string& screen);
    void waitForWindowManager();
    // The server's time now, read from the change of a property of a window of the test's.
    Time serverTime();

    std::string name_;
    // Held while the server runs, so tests started at once never race for a number.
    int numberLock_ = -1;
    std::unique_ptr<ChildProcess> server_;
    std::string windowManagerHome_;
    std::unique_ptr<ChildProcess> windowManager_;
    bool managed_ = true;
    Display* display_ = nullptr;
    // Unmapped; its property changes tell the server's time.
    Window clock_ = 0;
};

}  // namespace e2e
