// The real grab in a headless GNOME Shell session, reading the screen through the Screenshot
// portal. Keys and the pointer come from the shell's remote-desktop service, the independent
// pictures from the shell's own screenshot, and the portal's one-time permission from the
// permission store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "session_case.h"
#include "session_tools.h"

namespace wayland_e2e {
namespace {

constexpr std::uint32_t StatusBox = 0xFFFFE1;
// The shell's top bar (about 32 pixels at scale 1) and its edge.
constexpr int TopBarHeight = 36;

class GnomeShellScenarios : public SessionCase {
  protected:
    GnomeShellScenarios() : SessionCase("gnome-shell") {}

    void SetUp() override {
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        if (!desktop || std::string(desktop) != "GNOME" || !std::getenv("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "not run: no GNOME Shell session (these tests run through "
                            "gnome_shell_session.sh)";
        }
        ASSERT_NO_FATAL_FAILURE(SessionCase::SetUp());
        remote_ = std::make_unique<Child>(std::vector<std::string>{GRAB_GNOME_SHELL_REMOTE},
                                          std::vector<std::string>{}, home_ + "/remote.err");
        ASSERT_TRUE(remote_->waitForLine("ready", kEventually)) << "no remote-desktop session";
        // The remote pointer's first place, before any window of the test comes up:
        // without one, the first drag of a fresh session is not seen by the overlay.
        command("move 200 200");
    }
    void command(const std::string& line) {
        remote_->send(line);
        const auto answer = remote_->line(kEventually);
        ASSERT_EQ(answer.value_or("no answer"), "ok") << line;
    }

    // The screen as the shell pictures it, without the pointer.
    std::optional<Image> shot() {
        const std::string path = home_ + "/shot" + std::to_string(shots_++) + ".bmp";
        remote_->send("shot " + path);
        if (remote_->line(kEventually).value_or("") != "ok") return std::nullopt;
        return readBmpFile(path);
    }

    // The screen once it differs from unlike (when given) and two pictures agree.
    std::optional<Image> settled(const std::optional<Image>& unlike = std::nullopt,
                                 double timeoutSeconds = kEventually) {
        std::optional<Image> screen;
        const bool held = waitFor(timeoutSeconds, [&] {
            screen = shot();
            if (!screen || (unlike && firstDifference(*screen, *unlike).empty())) return false;
            const auto again = shot();
            return again && firstDifference(*screen, *again).empty();
        });
        return held ? screen : std::nullopt;
    }

    // The panel's clock shows minutes: a capture compared with a picture taken seconds
    // before starts well inside a minute.
    static void waitForSteadyClock() {
        ASSERT_TRUE(waitFor(20, [] { return std::time(nullptr) % 60 < 40; }));
    }

    // The selection overlay paints its status in a light box near its top left corner.
    bool overlayShown() {
        const auto screen = shot();
        return screen && screen->pixel(10, 10) == StatusBox;
    }

    // The portal's answer for grab, which runs outside any sandbox and so has no app id.
    static void allowScreenshots(const std::string& answer) {
        ASSERT_TRUE(run({"dbus-send", "--session", "--print-reply",
                         "--dest=org.freedesktop.impl.portal.PermissionStore",
                         "/org/freedesktop/impl/portal/PermissionStore",
                         "org.freedesktop.impl.portal.PermissionStore.SetPermission",
                         "string:screenshot", "boolean:true", "string:screenshot", "string:",
                         "array:string:" + answer}));
    }

    // grab started, with its main window on the screen: the screen then differs from before.
    void startGrab(const std::string& settings) {
        const auto before = settled();
        ASSERT_TRUE(before);
        writeSettings(settings);
        // The ScreenCast portal, grab's first choice here, asks the user to share a screen;
        // these cases are about the Screenshot portal behind it.
        launchGrab({"GRAB_SCREEN_SOURCE=screenshot"});
        // Up to 30 s, as on sway: on two loaded cores grab's start shares them with the
        // shell drawing its window in.
        ASSERT_TRUE(settled(before, 30)) << "grab's main window did not come up: " << errors();
    }

    // Pictures the portal wrote and left in the session's home.
    static std::vector<std::string> portalLeftovers() {
        std::vector<std::string> left;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::getenv("HOME"))) {
            if (entry.path().filename().string().rfind("Screenshot", 0) == 0) {
                left.push_back(entry.path().string());
            }
        }
        return left;
    }

    // The pointer moved to (x, y) until the overlay outlines rect; the shell's pictures take
    // a while.
    void dragTo(int x, int y, const Rect& rect) {
        const Dragging dragging{
            [&](int toX, int toY) {
                command("move " + std::to_string(toX) + " " + std::to_string(toY));
            },
            [&] { return shot(); }, 1, 2};
        ASSERT_TRUE(dragUntilOutlined(dragging, x, y, rect)) << "no red outline around " << rect;
    }

    int shots_ = 0;
    std::unique_ptr<Child> remote_;
};

// A region across both monitors and the whole screen, started by grab --action as GNOME's
// custom shortcuts do, come from the portal's pictures; the portal's files are gone once read.
TEST_F(GnomeShellScenarios, RegionAndWholeScreenComeFromThePortalAndLeaveNoFile) {
    allowScreenshots("yes");
    startPattern();
    startGrab("Check1=0\nOp0=true\n");
    const auto before = settled();
    ASSERT_TRUE(before);

    action("region");
    ASSERT_TRUE(waitFor(30, [&] { return overlayShown(); })) << "no selection overlay: " << errors();
    pattern_->send("flip");
    // From the pattern window over the edge between the monitors.
    const Rect region{440, 300, 1000, 150};
    command("move 440 300");
    command("down");
    dragTo(1440, 450, region);
    command("up");
    EXPECT_TRUE(waitFor(kEventually, [&] { return !overlayShown(); }));
    const auto saved = capture(1, 30);
    ASSERT_TRUE(saved) << errors();
    EXPECT_EQ(firstDifference(*saved, before->crop(region)), "");
    // The live screen under the overlay had changed there: the file is the frozen picture.
    const auto live = settled(before);
    ASSERT_TRUE(live);
    EXPECT_NE(firstDifference(live->crop(region), before->crop(region)), "")
        << "the pattern window is not under the region";

    waitForSteadyClock();
    action("once");
    const auto hidden = settled(live);
    ASSERT_TRUE(hidden) << "the main window did not hide";
    const auto whole = capture(2, 30);
    ASSERT_TRUE(whole) << errors();
    // The whole screen is the monitor at the layout's origin. Its top bar is the shell's own:
    // the focused application's name fades in there when grab's window hides, on the shell's
    // time, so the comparison starts below it.
    ASSERT_EQ(hidden->width, 2080) << "not the two monitors side by side";
    ASSERT_EQ(whole->width, 1280);
    ASSERT_EQ(whole->height, 720);
    EXPECT_EQ(firstDifference(whole->crop(0, TopBarHeight, 1280, 720 - TopBarHeight),
                              hidden->crop(0, TopBarHeight, 1280, 720 - TopBarHeight)),
              "");
    EXPECT_EQ(portalLeftovers(), std::vector<std::string>{});
}

// Refused by the portal, a capture saves nothing and grab says why once, without waiting.
TEST_F(GnomeShellScenarios, ARefusedPortalSavesNothingAndSaysSo) {
    allowScreenshots("no");
    startGrab("Check1=0\nOp0=true\n");
    EXPECT_EQ(errors().find("Screenshot portal"), std::string::npos)
        << "grab asked the portal before any capture";
    action("once");
    ASSERT_TRUE(waitFor(30, [&] { return errors().find("Screenshot portal") != std::string::npos; }))
        << "grab did not say why: " << errors();
    EXPECT_EQ(files(), std::vector<std::string>{});
    const std::string said = errors();
    std::size_t lines = 0;
    for (std::size_t at = said.find("Screenshot portal"); at != std::string::npos;
         at = said.find("Screenshot portal", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << said;
}

}  // namespace
}  // namespace wayland_e2e
