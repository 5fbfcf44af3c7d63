// The real grab in a KWin session (kwin_wayland --virtual): the active window's place from
// KWin itself, asked by the test with a KWin script of its own that prints into KWin's log.
// KWin composites with QPainter here and then offers no screenshot interface, so the pixels
// come from a stand-in for it whose every pixel tells its place: a saved picture shows exactly
// which rectangle grab took. Captures are started by `grab --action once`: KWin lets no client
// type keys. The session's output may be scaled (GRAB_SESSION_SCALE): KWin places windows in
// logical units, and the saved pictures are in device pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "session_case.h"
#include "session_tools.h"

namespace wayland_e2e {
namespace {

constexpr int LayoutWidth = 1280;
constexpr int LayoutHeight = 720;
// KWin shows captions without their trailing blanks.
const std::string GrabCaption = "Hemrit的抓屏器";

struct ShownWindow {
    Rect frame;   // title bar and borders included
    Rect buffer;  // the client's surface
};

// The stand-in's picture: red = x mod 256, green = y mod 256, blue = the high bits of both.
Image positionPicture(const Rect& rect) {
    Image image{rect.width, rect.height, {}};
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            image.pixels.push_back(
                (static_cast<std::uint32_t>(x & 0xFF) << 16) |
                (static_cast<std::uint32_t>(y & 0xFF) << 8) |
                static_cast<std::uint32_t>(((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4)));
        }
    }
    return image;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class KWinScenarios : public SessionCase {
  protected:
    KWinScenarios() : SessionCase("kwin") {}

    void SetUp() override {
        const char* log = std::getenv("GRAB_KWIN_LOG");
        if (!log || !std::getenv("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "not run: no KWin session (these tests run through kwin_session.sh)";
        }
        kwinLog_ = log;
        if (const char* scale = std::getenv("GRAB_SESSION_SCALE"); scale && *scale) {
            scale_ = std::atoi(scale);
        }
        ASSERT_NO_FATAL_FAILURE(SessionCase::SetUp());
    }

    void startStandIn(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{GRAB_KWIN_STANDIN,
                                      "--width",
                                      std::to_string(LayoutWidth * scale_),
                                      "--height",
                                      std::to_string(LayoutHeight * scale_),
                                      "--log",
                                      home_ + "/captures.log"};
        argv.insert(argv.end(), options.begin(), options.end());
        standIn_ = std::make_unique<Child>(argv);
        ASSERT_TRUE(standIn_->waitForLine("ready", kEventually)) << "the stand-in did not start";
    }

    void startGrab(const std::string& settings) {
        writeSettings(settings);
        launchGrab();
        ASSERT_TRUE(waitFor(30, [&] { return windows().count(GrabCaption) == 1; }))
            << "grab's main window did not come up: " << errors();
    }

    // The windows KWin shows, by caption, read with a script that prints into KWin's log.
    std::map<std::string, ShownWindow> windows() {
        const std::string tag = "grab-probe-" + std::to_string(++probes_);
        const std::string script = home_ + "/" + tag + ".js";
        std::ofstream(script)
            << "const all = workspace.clientList();\n"
               "for (let i = 0; i < all.length; ++i) {\n"
               "    const c = all[i], f = c.frameGeometry, b = c.bufferGeometry;\n"
               "    print('"
            << tag
            << "\\t' + c.caption + '\\t' + [f.x, f.y, f.width, f.height, b.x, b.y, b.width, "
               "b.height].join(' '));\n"
               "}\n"
               "print('"
            << tag << "\\tend');\n";
        const std::string kwin = "--dest=org.kde.KWin";
        run({"dbus-send", "--session", "--print-reply", kwin, "/Scripting",
             "org.kde.kwin.Scripting.loadScript", "string:" + script, "string:" + tag});
        run({"dbus-send", "--session", "--print-reply", kwin, "/Scripting",
             "org.kde.kwin.Scripting.start"});
        std::map<std::string, ShownWindow> shown;
        waitFor(kEventually,
                [&] { return fileText(kwinLog_).find(tag + "\tend") != std::string::npos; });
        run({"dbus-send", "--session", "--print-reply", kwin, "/Scripting",
             "org.kde.kwin.Scripting.unloadScript", "string:" + tag});
        std::istringstream log(fileText(kwinLog_));
        for (std::string line; std::getline(log, line);) {
            const std::string prefix = "js: " + tag + "\t";
            if (line.rfind(prefix, 0) != 0) continue;
            std::istringstream fields(line.substr(prefix.size()));
            std::string caption, geometry;
            if (!std::getline(fields, caption, '\t') || !std::getline(fields, geometry)) continue;
            ShownWindow window;
            std::istringstream numbers(geometry);
            numbers >> window.frame.x >> window.frame.y >> window.frame.width >>
                window.frame.height >> window.buffer.x >> window.buffer.y >> window.buffer.width >>
                window.buffer.height;
            shown[caption] = window;
        }
        return shown;
    }

    // What grab said, and what the stand-in served, for a failure's message.
    std::string errors() const override {
        return "grab said: " + SessionCase::errors() +
               "; captures served: " + std::to_string(capturesSeen().size()) +
               "; files saved: " + std::to_string(files().size());
    }

    // The captions KWin showed at each capture the stand-in served.
    std::vector<std::string> capturesSeen() const {
        std::vector<std::string> lines;
        std::istringstream log(fileText(home_ + "/captures.log"));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    std::string kwinLog_;
    int probes_ = 0;
    int scale_ = 1;  // device pixels per logical unit
    std::unique_ptr<Child> standIn_;
};

TEST_F(KWinScenarios, OnceActiveWindowIsThePatternWindowWithItsDecorations) {
    startStandIn();
    startPattern({"QT_QPA_PLATFORM=wayland"});
    startGrab("Check1=0\nOp1=true\n");
    action("once");
    const auto saved = capture(1);
    ASSERT_TRUE(saved) << errors();
    const auto shown = windows();
    ASSERT_EQ(shown.count("pattern"), 1u);
    const ShownWindow& pattern = shown.at("pattern");
    // KWin's decoration: a title bar above the pattern's own pixels.
    EXPECT_GT(pattern.buffer.y - pattern.frame.y, 0);
    const Rect device{pattern.frame.x * scale_, pattern.frame.y * scale_,
                      pattern.frame.width * scale_, pattern.frame.height * scale_};
    EXPECT_EQ(firstDifference(*saved, positionPicture(device)), "")
        << "saved " << saved->width << "x" << saved->height << ", frame at " << pattern.frame.x
        << "," << pattern.frame.y << " " << pattern.frame.width << "x" << pattern.frame.height;
    // The pattern active and grab hidden while the pictures were taken; grab back after.
    const auto seen = capturesSeen();
    ASSERT_FALSE(seen.empty());
    for (const std::string& line : seen) {
        EXPECT_EQ(line.find(GrabCaption), std::string::npos) << line;
        EXPECT_NE(line.find("active=pattern"), std::string::npos) << line;
    }
    EXPECT_TRUE(waitFor(kEventually, [&] { return windows().count(GrabCaption) == 1; }))
        << "the main window did not come back";
}

TEST_F(KWinScenarios, OnceWholeScreenIsTheWorkspaceWithoutTheMainWindow) {
    startStandIn();
    startGrab("Check1=0\nOp0=true\n");
    action("once");
    const auto saved = capture(1);
    ASSERT_TRUE(saved) << errors();
    EXPECT_EQ(firstDifference(*saved,
                              positionPicture({0, 0, LayoutWidth * scale_, LayoutHeight * scale_})),
              "");
    const auto seen = capturesSeen();
    ASSERT_FALSE(seen.empty());
    for (const std::string& line : seen)
        EXPECT_EQ(line.find(GrabCaption), std::string::npos) << line;
    EXPECT_TRUE(waitFor(kEventually, [&] { return windows().count(GrabCaption) == 1; }))
        << "the main window did not come back";
}

// A grab KWin refuses (one not installed with its desktop entry) says so once and asks the
// Screenshot portal from then on, instead of failing every capture the same way.
TEST_F(KWinScenarios, ARefusedGrabSaysSoOnceAndTurnsToThePortal) {
    const auto names =
        run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"});
    if (!names || names->find("org.freedesktop.portal.Desktop") == std::string::npos) {
        GTEST_SKIP() << "not run: xdg-desktop-portal is not installed";
    }
    startStandIn({"--deny"});
    startGrab("Check1=0\nOp0=true\n");
    for (int capture = 0; capture < 2; ++capture) {
        action("once");
        ASSERT_TRUE(waitFor(kEventually, [&] { return windows().count(GrabCaption) == 0; }))
            << "the main window did not hide";
        ASSERT_TRUE(waitFor(40, [&] { return windows().count(GrabCaption) == 1; }))
            << "the main window did not come back";
    }
    const std::string said = SessionCase::errors();
    const std::string line = "the Screenshot portal is asked instead";
    const auto first = said.find(line);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
    EXPECT_NE(said.find("X-KDE-DBUS-Restricted-Interfaces"), std::string::npos) << said;
}

// The desktop portal of KDE: grab's shortcut session and its F9 and F11 are taken (answered
// with 0); Plasma 5.27 binds nothing for a program that is not sandboxed, and grab says
// nothing of it. An activation cannot be made here: KWin lets no client press keys.
TEST_F(KWinScenarios, TheKdePortalTakesTheShortcutsAndGrabSaysNothing) {
    if (!std::filesystem::exists("/usr/share/xdg-desktop-portal/portals/kde.portal")) {
        GTEST_SKIP() << "not run: xdg-desktop-portal-kde is not installed";
    }
    Child monitor({"dbus-monitor", "--session",
                   "type='signal',interface='org.freedesktop.portal.Request'",
                   "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'"});
    startGrab("Check1=0\n");
    std::string seen;
    bool bindCalled = false;
    const bool answered = waitFor(40, [&] {
        while (auto line = monitor.line(0.05)) {
            if (line->find("member=BindShortcuts") != std::string::npos) bindCalled = true;
            if (line->find("/grab_bind") != std::string::npos &&
                line->find("member=Response") != std::string::npos) {
                const auto code = monitor.line(kEventually);
                seen = code ? *code : "";
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(answered) << "the portal did not answer BindShortcuts" << errors();
    EXPECT_TRUE(bindCalled);
    EXPECT_NE(seen.find("uint32 0"), std::string::npos) << seen;
    EXPECT_EQ(errors().find("shortcut"), std::string::npos) << errors();
}

// KWin as it runs here, without its screenshot interface (and no portal back end that
// serves KDE): the capture runs, the main window hides and comes back, and no file is saved
// rather than a black picture.
TEST_F(KWinScenarios, WithoutAScreenSourceNothingIsSaved) {
    startGrab("Check1=0\nOp0=true\n");
    action("once");
    EXPECT_TRUE(waitFor(kEventually, [&] { return windows().count(GrabCaption) == 0; }))
        << "the main window did not hide";
    EXPECT_TRUE(waitFor(30, [&] { return windows().count(GrabCaption) == 1; }))
        << "the main window did not come back";
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace wayland_e2e
