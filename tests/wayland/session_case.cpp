/*
 * Gives each case a fresh folder under /tmp that serves as grab's HOME, runs grab and the pattern
 * window as child processes, and reads back what grab leaves there. SetUp must have run before the
 * other methods, since the paths they use are built from home_ and out_. Settings are written
 * before launchGrab, because grab is started on that home; captures are then awaited by number in
 * out_.
 */
#include "session_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace wayland_e2e {

void SessionCase::SetUp() {
    // mkdtemp replaces the X's inside this string, so home_ takes the name only after it has
    // succeeded. Until then home_ stays empty, and TearDown removes nothing.
    std::string pattern = "/tmp/grab-" + compositor_ + "-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    out_ = home_ + "/out/";
    std::filesystem::create_directories(out_);
}

void SessionCase::TearDown() {
    // Both programs end before the folder goes, so neither writes into it during the removal.
    grab_.reset();
    pattern_.reset();
    const char* keep = std::getenv("KEEP");
    if (!home_.empty() && !(keep && *keep)) std::filesystem::remove_all(home_);
}

std::string SessionCase::settingsPath() const { return home_ + "/.config/Vorlik/Vorlik_grab.ini"; }

void SessionCase::writeSettings(const std::string& entries) const {
    std::filesystem::create_directories(home_ + "/.config/Vorlik");
    std::ofstream(settingsPath()) << "[Form1]\nP=" << out_ << "\nChOp=0\n" << entries;
}

void SessionCase::launchGrab(const std::vector<std::string>& environment) {
    // Without this the new copy would start before the assignment below destroyed the old one.
    grab_.reset();
    std::vector<std::string> all{"HOME=" + home_};
    all.insert(all.end(), environment.begin(), environment.end());
    grab_ = std::make_unique<Child>(std::vector<std::string>{GRAB_EXECUTABLE}, all,
                                    home_ + "/grab.err");
}

void SessionCase::action(const std::string& name) {
    Child second({GRAB_EXECUTABLE, "--action", name}, {"HOME=" + home_});
    ASSERT_EQ(second.waitForExit(kEventually), 0) << "grab --action " << name << " failed";
}

void SessionCase::startPattern(const std::vector<std::string>& environment) {
    pattern_ = std::make_unique<Child>(std::vector<std::string>{GRAB_PATTERN_WINDOW}, environment);
    ASSERT_TRUE(pattern_->waitForLine("painted 0", kEventually))
        << "the pattern window did not paint";
}

std::string SessionCase::errors() const {
    std::ifstream file(home_ + "/grab.err");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> SessionCase::files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out_)) {
        names.push_back(entry.path().filename().string());
    }
    // The order is by text, not by number: Vorlik_Cap_10.bmp comes before Vorlik_Cap_2.bmp.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Image> SessionCase::capture(int number, double timeoutSeconds) const {
    const std::string path = out_ + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    // This wait and the one below each get the full timeout. With 0, each still looks once.
    if (!waitFor(timeoutSeconds, [&] { return std::filesystem::exists(path); })) {
        return std::nullopt;
    }
    // The file is written in one go, but a reading may catch it midway.
    std::optional<Image> image;
    waitFor(timeoutSeconds, [&] { return (image = readBmpFile(path)).has_value(); });
    return image;
}

}  // namespace wayland_e2e
