#include "e2e/scenario_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace e2e {

bool waitFor(double timeoutSeconds, const std::function<bool()>& condition) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        sleepMs(20);
    }
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void pointOf(const Rect& client, const ControlPlace& control, bool nearLeft, int& x, int& y) {
    constexpr double kTwipsPerPixel = 15.0;
    const int along = nearLeft ? control.width / 4 : control.width / 2;
    x = client.x + static_cast<int>((control.left + along) / kTwipsPerPixel);
    y = client.y + static_cast<int>((control.top + control.height / 2) / kTwipsPerPixel);
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/grab-e2e-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::vector<std::string> TempFolder::files() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace e2e
