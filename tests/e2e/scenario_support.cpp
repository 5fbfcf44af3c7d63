/*
 * Polls conditions, turns layout twips into screen points, checks screen pixels for the red frame
 * and manages temporary folders. The wait for a settled screen runs its reads as a condition of
 * the general polling loop, so both share one deadline rule. The frame checks take a single read
 * one pixel larger than the rectangle on each side and do not wait; callers poll them.
 */
#include "e2e/scenario_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

namespace e2e {

bool waitFor(double timeoutSeconds, const std::function<bool()>& condition) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        // Tested before the clock, so even a zero timeout gets one try; a slow condition is never
        // interrupted and still counts if it ends true late.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        sleepMs(20);
    }
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void pointOf(const Rect& client, const ControlPlace& control, bool nearLeft, int& x, int& y,
             double twipsPerPixel) {
    const int along = nearLeft ? control.width / 4 : control.width / 2;
    // Offsets are summed in twips and divided once, truncating: left 690, width 2895 at 12 twips
    // gives (690 + 1447) / 12 = 178 pixels.
    x = client.x + static_cast<int>((control.left + along) / twipsPerPixel);
    y = client.y + static_cast<int>((control.top + control.height / 2) / twipsPerPixel);
}

bool waitForSettledScreen(XSession& session, const Rect& rect, double timeoutSeconds,
                          Pixels& shot) {
    constexpr int kAlikeReads = 3;
    int alike = 0;
    shot = Pixels{};
    return waitFor(timeoutSeconds, [&] {
        Pixels next = session.readScreen(rect);
        // Counts the current run of equal reads, this one included; a change or an empty read
        // restarts it at 1.
        alike = next.rgb == shot.rgb && !next.rgb.empty() ? alike + 1 : 1;
        shot = std::move(next);
        if (alike >= kAlikeReads) return true;
        // With waitFor's own 20 ms this spaces the reads about 100 ms apart.
        sleepMs(80);
        return false;
    });
}

namespace {
constexpr unsigned kRed = 0xFF0000;
}

bool redFrameAround(XSession& session, const Rect& r) {
    // Shifted by one: for width 201 the rectangle is columns 1 to 201, the band columns 0 and 202.
    const Pixels shot = session.readScreen({r.x - 1, r.y - 1, r.width + 2, r.height + 2});
    for (int y = 1; y <= r.height; ++y) {
        if (shot.at(0, y) != kRed || shot.at(r.width + 1, y) != kRed) return false;
        // Red just inside means the band is too thick or covers the rectangle.
        if (shot.at(1, y) == kRed || shot.at(r.width, y) == kRed) return false;
    }
    for (int x = 1; x <= r.width; ++x) {
        if (shot.at(x, 0) != kRed || shot.at(x, r.height + 1) != kRed) return false;
        if (shot.at(x, 1) == kRed || shot.at(x, r.height) == kRed) return false;
    }
    for (auto [x, y] :
         {std::pair{0, 0}, {r.width + 1, 0}, {0, r.height + 1}, {r.width + 1, r.height + 1}}) {
        if (shot.at(x, y) == kRed) return false;
    }
    return true;
}

bool anyRedAround(XSession& session, const Rect& r) {
    const Pixels shot = session.readScreen({r.x - 1, r.y - 1, r.width + 2, r.height + 2});
    for (unsigned rgb : shot.rgb) {
        if (rgb == kRed) return true;
    }
    return false;
}

TempFolder::TempFolder() : TempFolder("/tmp") {}

TempFolder::TempFolder(const std::string& parent) {
    std::string pattern = parent + "/grab-e2e-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a mutable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload reports failure without throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::vector<std::string> TempFolder::files() const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace e2e
