#include "e2e/linux_grab.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "e2e/scenario_support.h"

namespace e2e {

void LinuxGrab::start(XSession& session, const std::string& home) {
    home_ = home;
    window_ = 0;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{GRAB_EXECUTABLE},
        std::vector<std::string>{"DISPLAY=" + session.displayName(), "HOME=" + home,
                                 "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + home},
        errorFile_);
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

void LinuxGrab::stop() {
    if (process_) process_->stop();
}

std::string LinuxGrab::messageTitle() const { return "Hemrit的抓屏器"; }

}  // namespace e2e

namespace e2e {

int LinuxGrab::waitForExit(double timeoutSeconds) {
    if (!process_ || !process_->waitForExit(timeoutSeconds)) return -1;
    return process_->exitStatus();
}

std::optional<std::string> LinuxGrab::storedSetting(const std::string& section,
                                                    const std::string& key) const {
    std::ifstream file(home_ + "/.config/Vorlik/Vorlik_grab.ini");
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
