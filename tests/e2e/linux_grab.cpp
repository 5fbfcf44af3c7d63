/*
 * Runs the program as a child process and watches it from outside: windows through the X session,
 * texts through an accessibility bus when asked for, and settings through the file in the user's
 * home. start() sets the session, the home and the main window's id, which most other methods
 * build on; showKnownPixels() and storeSettings() can come before it. Titles are turned into
 * windows in one place, which also knows the dialogs that activeDialog() has reported, so these
 * can be inspected, activated and closed by title.
 */
#include "e2e/linux_grab.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "e2e/known_pixels.h"
#include "e2e/scenario_support.h"

namespace e2e {

void LinuxGrab::start(XSession& session, const std::string& home) {
    session_ = &session;
    home_ = home;
    // Ids from an earlier run must go first: the wait below takes any window_ other than 0 as the
    // new main window.
    window_ = 0;
    dialogs_.clear();
    if (dotsPerInch_ > 0) session.setResources("Xft.dpi:\t" + std::to_string(dotsPerInch_) + "\n");
    // The bus must exist before the process is created, because environment() hands its variables
    // to the program. It is kept for later starts.
    if (readTexts_ && !accessibility_) accessibility_ = std::make_unique<AccessibilityBus>(session);
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{GRAB_EXECUTABLE},
                                              environment(), errorFile_);
    // The wait also ends when the process does, so a program that fails at once is reported
    // without using up the ten seconds. That is why window_ is tested again afterwards.
    const auto found = waitFor(10, [&] {
        const auto window = session.findClient(kMainTitle);
        if (window && session.isViewable(*window)) window_ = *window;
        return window_ != 0 || !process_->running();
    });
    if (!found || window_ == 0) throw std::runtime_error("grab's main window did not appear");
    // Input goes to the window once the window manager has given it the focus.
    if (!waitFor(5, [&] { return session.activeWindow() == window_; })) {
        throw std::runtime_error("grab's main window did not get the focus");
    }
    sleepMs(200);
}

// Built anew for each process from what start() stored, so launch() reaches the same display,
// settings folder and bus as the running program.
std::vector<std::string> LinuxGrab::environment() const {
    std::vector<std::string> entries{"DISPLAY=" + session_->displayName(), "HOME=" + home_,
                                     "XDG_CONFIG_HOME=" + home_ + "/.config",
                                     "XDG_RUNTIME_DIR=" + home_};
    entries.insert(entries.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    if (accessibility_) {
        const auto bus = accessibility_->environment();
        entries.insert(entries.end(), bus.begin(), bus.end());
    }
    return entries;
}

std::optional<std::string> LinuxGrab::statusText() {
    if (!accessibility_ || !session_ || window_ == 0 || !running()) return std::nullopt;
    int x = 0, y = 0;
    // The text is found by its place: a point near the control's left edge, computed from where
    // the window is now, is looked up on the bus among the texts of this process.
    pointOf(session_->clientRect(window_), place::Lab, true, x, y);
    return accessibility_->textAt(pid(), x, y);
}

std::optional<std::vector<std::string>> LinuxGrab::controlTexts(const std::string& title) {
    if (!accessibility_ || !running()) return std::nullopt;
    return accessibility_->textsIn(pid(), title);
}

std::unique_ptr<ChildProcess> LinuxGrab::launch(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{GRAB_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Unlike start(), this passes no error file.
    return std::make_unique<ChildProcess>(argv, environment());
}

void LinuxGrab::stop() {
    if (process_) process_->stop();
}

std::optional<Window> LinuxGrab::find(const std::string& title) {
    // The main window is found by its stored id even while it is hidden, so window() can report it
    // with shown false instead of nothing.
    if (title == kMainTitle && window_ != 0) return window_;
    if (const auto managed = session_->findClient(title)) return managed;
    const auto dialog = dialogs_.find(title);
    // A remembered dialog may have closed since, so its id counts only while the server still
    // knows the window.
    if (dialog == dialogs_.end() || !session_->exists(dialog->second)) return std::nullopt;
    return dialog->second;
}

std::optional<WindowState> LinuxGrab::window(const std::string& title) {
    const auto found = find(title);
    if (!found) return std::nullopt;
    return WindowState{session_->isViewable(*found), session_->activeWindow() == *found,
                       session_->frameRect(*found), session_->clientRect(*found)};
}

void LinuxGrab::activate(const std::string& title) {
    if (const auto found = find(title)) session_->activate(*found);
}

void LinuxGrab::requestClose(const std::string& title) {
    if (const auto found = find(title)) session_->requestClose(*found);
}

std::shared_ptr<void> LinuxGrab::showKnownPixels(XSession& session, const Rect& rect) {
    // Stored here too, because this runs before start() and lookups by title need a session.
    session_ = &session;
    return std::make_shared<KnownPixelsWindow>(session, rect);
}

std::optional<Window> LinuxGrab::shownDialog() {
    if (!session_ || !running()) return std::nullopt;
    const auto ours = [&](Window window) {
        return window != window_ && session_->windowProcess(window) == pid() &&
               session_->isDialog(window) && session_->isViewable(window);
    };
    // The active window is tried first, so with several dialogs open the one that has the focus is
    // chosen; otherwise the first match in the session's list is taken.
    if (const Window active = session_->activeWindow(); active != 0 && ours(active)) return active;
    for (Window window : session_->clientWindows()) {
        if (ours(window)) return window;
    }
    return std::nullopt;
}

std::optional<std::string> LinuxGrab::activeDialog() {
    const auto dialog = shownDialog();
    if (!dialog) return std::nullopt;
    if (session_->activeWindow() != *dialog) {
        // A dialog without the focus is only asked to take it, and this call tells nothing; a
        // caller that polls gets the title once the dialog is active.
        session_->activate(*dialog);
        return std::nullopt;
    }
    std::string title = session_->windowName(*dialog);
    // Lets find() resolve this title later. A newer dialog of the same title replaces the older
    // entry.
    dialogs_[title] = *dialog;
    return title;
}

bool LinuxGrab::writeRecordingViewer(const std::string& path) {
    {
        std::ofstream script(path, std::ios::binary);
        script << "#!/bin/sh\n"
                  "printf '%s\\n' \"$#\" \"$@\" >> \"$0.record\"\n";
        if (!script) return false;
    }
    std::error_code error;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec,
                                 error);
    return !error;
}

std::optional<std::string> LinuxGrab::messageText() {
    // The box has the program's title without the main window's trailing blank; its text
    // is drawn by Qt and not readable through X.
    const auto box = session_->findClient("Hemrit的抓屏器");
    if (!box || !session_->isViewable(*box)) return std::nullopt;
    return std::string();
}

}  // namespace e2e

namespace e2e {

int LinuxGrab::waitForExit(double timeoutSeconds) {
    if (!process_ || !process_->waitForExit(timeoutSeconds)) return -1;
    // From here on the main title is looked up in the session again, and statusText() gives
    // nothing.
    window_ = 0;  // gone with the program
    return process_->exitStatus();
}

std::optional<std::string> LinuxGrab::storedSetting(const std::string& section,
                                                    const std::string& key) const {
    std::ifstream file(settingsFile());
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
        } else if (inSection && line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace e2e

namespace e2e {

void LinuxGrab::storeSettings(const std::string& home, const std::string& section,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
    std::filesystem::create_directories(home + "/.config/Vorlik");
    // Opening truncates the file, so sections stored earlier are lost as well. The path comes from
    // the home passed in, not from home_, which lets a test prepare settings before the first
    // start. Keys and values are written without any escaping.
    std::ofstream file(settingsFile(home));
    file << "[" << section << "]\n";
    for (const auto& [key, value] : entries) file << key << "=" << value << "\n";
}

}  // namespace e2e
