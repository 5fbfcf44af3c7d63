#include "e2e/linux_scenario.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/selection_start.h"

namespace e2e {

XSession* LinuxScenario::session_ = nullptr;

void LinuxScenario::SetUpTestSuite() { session_ = new XSession(); }

void LinuxScenario::TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
}

void LinuxScenario::TearDown() {
    // A failed check may leave the button down.
    XTestFakeButtonEvent(session_->display(), 1, False, CurrentTime);
    XSync(session_->display(), False);
    grab_.stop();
}

void LinuxScenario::startGrab() {
    if (!input_) input_ = std::make_unique<XInput>(session_->display());
    grab_.start(*session_, home_.path());
    client_ = session_->clientRect(grab_.mainWindow());
}

void LinuxScenario::click(const ControlPlace& control, bool nearLeft) {
    int x = 0, y = 0;
    pointOf(client_, control, nearLeft, x, y);
    input_->click(x, y);
}

void LinuxScenario::enterText(const ControlPlace& control, const std::string& text) {
    click(control);
    input_->key(XK_a, {XK_Control_L});
    input_->type(text);
}

void LinuxScenario::selectRegion(int fromX, int fromY, int toX, int toY) {
    EXPECT_TRUE(e2e::selectRegion(*input_, grab_, *session_, fromX, fromY, toX, toY, 30))
        << "no selection framed the rectangle";
}

std::optional<Window> LinuxScenario::waitForWindow(const std::string& title,
                                                   double timeoutSeconds) {
    std::optional<Window> found;
    const bool shown = waitFor(timeoutSeconds, [&] {
        found = session_->findClient(title);
        return found && session_->isViewable(*found);
    });
    if (!shown) return std::nullopt;
    // The window manager may keep the focus where the user worked last; a user would then
    // click into the new window.
    if (!waitFor(1, [&] { return session_->activeWindow() == *found; })) {
        session_->activate(*found);
        if (!waitFor(3, [&] { return session_->activeWindow() == *found; })) return std::nullopt;
    }
    // Keys go to it once its widgets have the focus too.
    sleepMs(300);
    return found;
}

void LinuxScenario::closeGrab() {
    session_->requestClose(grab_.mainWindow());
    // Saving the settings syncs the file to disk, which takes its time on a busy machine.
    ASSERT_EQ(grab_.waitForExit(30), 0) << "grab did not end cleanly when its window closed";
}

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace e2e
