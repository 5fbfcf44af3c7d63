// One build of the program as the scenarios see it: started in a session, its windows found
// by title, its folder texts and settings written the way that build writes them. The Linux
// program and the Windows one under Wine each have a driver.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/x_session.h"

namespace e2e {

// A top-level window on the screen, in screen coordinates.
struct WindowState {
    bool shown = false;
    // It is the active window, the one that gets the keys.
    bool active = false;
    // The window with its frame.
    Rect frame;
    Rect client;
};

class GrabUnderTest {
  public:
    virtual ~GrabUnderTest() = default;

    // Starts the program with home as its user's home and returns once its main window is
    // on the screen with the focus; fails (std::runtime_error) otherwise.
    virtual void start(XSession& session, const std::string& home) = 0;
    // Ends the program if it still runs.
    virtual void stop() = 0;
    virtual bool running() = 0;
    // Waits up to timeoutSeconds for the program to end by itself; its exit status, or -1
    // when it still runs.
    virtual int waitForExit(double timeoutSeconds) = 0;
    // Starts the program once more, with these arguments, for the same user in the same
    // session as the last start(); the caller waits on it.
    virtual std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments) = 0;

    // The top-level window of that title among the program's and the test's, or nothing.
    virtual std::optional<WindowState> window(const std::string& title) = 0;
    // Makes the window of that title the active one.
    virtual void activate(const std::string& title) = 0;
    // Asks the window of that title to close, as its close button does.
    virtual void requestClose(const std::string& title) = 0;
    // Shows a window titled KnownPixelsWindow::kTitle whose client area at rect holds
    // KnownPixelsWindow::colourAt; it goes when the returned object does. Called before start.
    virtual std::shared_ptr<void> showKnownPixels(XSession& session, const Rect& rect) = 0;

    // The text of the program's message box while one is shown: empty where the platform
    // does not tell it, nothing when no box is shown.
    virtual std::optional<std::string> messageText() = 0;
    // Whether a region selection runs, told by what the program does to start one as seen
    // from outside it: once true, the next press of the left button begins the rectangle.
    virtual bool selectionRunning() = 0;
    // Whether the modifier key (XK_Shift_L, XK_Control_L or XK_Alt_L) is down for the
    // system the program runs on, as the program reads it at the next mouse event.
    virtual bool modifierDown(KeySym modifier) = 0;
    // The main window's status line where the platform tells it, otherwise nothing.
    virtual std::optional<std::string> statusText() = 0;
    // Makes statusText() and controlTexts() tell the texts from the next start on where that
    // costs the driver more than its own means (a bus and its services); the platform's own
    // way of reading them from outside either way.
    virtual void readTextsFromOutside() {}
    // The texts of the controls of the window of that title where the platform tells them.
    virtual std::optional<std::vector<std::string>> controlTexts(const std::string& title) = 0;

    // The title of the active window when it is a dialog box of the platform's own, where
    // the platform tells it, otherwise nothing.
    virtual std::optional<std::string> activeDialog() { return std::nullopt; }
    // Whether the check box or option button at that screen point is ticked, as the program
    // holds it, where the platform tells it, otherwise nothing.
    virtual std::optional<bool> tickedAt(int, int) { return std::nullopt; }
    // The screen rectangle of the first shown edit box in the window of that title, where
    // the platform tells it, otherwise nothing.
    virtual std::optional<Rect> editBox(const std::string&) { return std::nullopt; }
    // Puts at path, which ends in "viewer.exe", a program that appends the number of its
    // arguments and then each on a line of its own to path + ".record"; false where the
    // driver has none.
    virtual bool writeRecordingViewer(const std::string&) { return false; }

    // The desktop's scaling for the next start, as dots per inch: 96 is 100 %, 144 is 150 %,
    // 192 is 200 %. False where the driver cannot set it.
    virtual bool useDotsPerInch(int) { return false; }

    // How the program writes a Linux folder path (which ends in '/') in its folder field.
    virtual std::string folderText(const std::string& linuxFolder) const = 0;
    // The text stored for a control of a form in the user's settings, or nothing.
    virtual std::optional<std::string> storedSetting(const std::string& section,
                                                     const std::string& key) const = 0;
    // Replaces the settings of the user with that home by these entries of one section;
    // only while the program does not run.
    virtual void storeSettings(const std::string& home, const std::string& section,
                               const std::vector<std::pair<std::string, std::string>>& entries) = 0;
};

struct Driver {
    std::string name;
    std::function<std::unique_ptr<GrabUnderTest>()> create;
};

// Test names and messages show the driver by its name.
inline void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }

// Every driver the scenarios run with.
std::vector<Driver> drivers();

}  // namespace e2e
