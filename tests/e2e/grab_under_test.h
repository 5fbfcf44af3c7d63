// One build of the program as the scenarios see it: started in a session, its main window
// found, its folder texts written the way that build writes them. The Linux program and
// the Windows one under Wine each have a driver.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/x_session.h"

namespace e2e {

class GrabUnderTest {
  public:
    virtual ~GrabUnderTest() = default;

    // Starts the program with home as its user's home and returns once its main window is
    // on the screen; fails (std::runtime_error) otherwise.
    virtual void start(XSession& session, const std::string& home) = 0;
    // Ends the program if it still runs.
    virtual void stop() = 0;
    virtual bool running() = 0;
    // The client window of the main window.
    virtual Window mainWindow() const = 0;
    // How the program writes a Linux folder path (which ends in '/') in its folder field.
    virtual std::string folderText(const std::string& linuxFolder) const = 0;
    // The title of the program's message boxes.
    virtual std::string messageTitle() const = 0;
    // Waits up to timeoutSeconds for the program to end by itself; its exit status, or -1
    // when it still runs.
    virtual int waitForExit(double timeoutSeconds) = 0;
    // The text stored for a control of a form in the user's settings, or nothing.
    virtual std::optional<std::string> storedSetting(const std::string& section,
                                                     const std::string& key) const = 0;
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
