// A fixture for scenarios of the Linux program alone: its own session, a fresh home, the
// main window's controls clicked by their places, the program's dialogs found by title.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "e2e/linux_grab.h"
#include "e2e/scenario_support.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

namespace e2e {

class LinuxScenario : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    // Starts the program again after it ended, with the same home.
    void startGrab();
    void click(const ControlPlace& control, bool nearLeft = false);
    void enterText(const ControlPlace& control, const std::string& text);
    // F9, then a drag with the left button from one corner to the other and the release.
    void selectRegion(int fromX, int fromY, int toX, int toY);
    // The viewable client window of that title once it has the focus, or nothing.
    std::optional<Window> waitForWindow(const std::string& title, double timeoutSeconds = 5);
    bool mainShown() { return session_->isViewable(grab_.mainWindow()); }
    // Asks the window manager to close the main window; fails unless the program ends well.
    void closeGrab();

    static XSession* session_;
    TempFolder home_;
    std::unique_ptr<XInput> input_;
    LinuxGrab grab_;
    Rect client_;
};

// The file at path exists.
bool exists(const std::string& path);
std::string readText(const std::string& path);

}  // namespace e2e
