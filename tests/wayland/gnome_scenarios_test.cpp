// The real grab on a headless GNOME compositor, whose only screen source is the ScreenCast
// portal: its share dialog answered with the pointer through mutter's RemoteDesktop, and
// mutter's own ScreenCast as the independent reading of the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "session_case.h"
#include "session_tools.h"

namespace wayland_e2e {
namespace {

// Where things are on the 1280x720 monitor: the portal's dialog is centred, mutter puts
// grab's main window at the same place each time.
constexpr Point DialogMonitorRow{640, 386};
constexpr Point DialogShareButton{852, 232};
constexpr Point DialogCancelButton{430, 232};
constexpr Point DialogBody{640, 480};  // below the list, on the dialog's background
constexpr Point GrabStartButton{320, 183};  // 开始抓取(2s后)

class GnomeScreenCast : public SessionCase {
  protected:
    GnomeScreenCast() : SessionCase("gnome") {}

    void SetUp() override {
        const char* compositor = std::getenv("GRAB_SESSION_COMPOSITOR");
        if (!std::getenv("WAYLAND_DISPLAY") || !compositor || std::string(compositor) != "mutter") {
            GTEST_SKIP() << "not run: no mutter session (these tests run through mutter_session.sh)";
        }
        ASSERT_NO_FATAL_FAILURE(SessionCase::SetUp());
        writeSettings(std::string("Check1=0\n") + (activeWindow_ ? "Op1=true\n" : "Op0=true\n"));
        mutter_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/python3", GRAB_MUTTER_REMOTE},
                                          std::vector<std::string>{}, home_ + "/remote.err");
        ASSERT_TRUE(mutter_->waitForLine("ready", 60)) << "mutter's RemoteDesktop did not start";
    }
    void remote(const std::string& command) {
        mutter_->send(command);
        const auto answer = mutter_->line(60);
        ASSERT_TRUE(answer && *answer == "ok")
            << command << ": " << answer.value_or("no answer");
    }

    // A left click, after the pointer has rested there: the dialog takes a press only once
    // it has seen the pointer arrive.
    void click(Point at) {
        remote("move " + std::to_string(at.x - 20) + " " + std::to_string(at.y));
        remote("move " + std::to_string(at.x) + " " + std::to_string(at.y));
        remote("press");
        remote("release");
    }

    std::optional<Image> screen() {
        const std::string path = home_ + "/screen.ppm";
        mutter_->send("shot " + path);
        const auto answer = mutter_->line(60);
        if (!answer || *answer != "ok") return std::nullopt;
        QImage image(QString::fromStdString(path));
        if (image.isNull()) return std::nullopt;
        image = image.convertToFormat(QImage::Format_RGB32);
        Image result{image.width(), image.height(), {}};
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) result.pixels.push_back(row[x] & 0xFFFFFF);
        }
        return result;
    }

    // The screen once grab's main window shows (its start button drawn where mutter puts it)
    // or, with shown false, once it is gone from there.
    std::optional<Image> screenWithMainWindow(bool shown, const Image* without,
                                              Point button = GrabStartButton) {
        std::optional<Image> shot;
        const bool seen = waitFor(30, [&] {
            shot = screen();
            if (!shot) return false;
            const std::uint32_t at = shot->pixel(button.x, button.y);
            return shown ? at != without->pixel(button.x, button.y)
                         : at == without->pixel(button.x, button.y);
        });
        return seen ? shot : std::nullopt;
    }

    std::string storedToken(const std::string& key = "ScreenCastToken") const {
        std::ifstream file(settingsPath());
        const std::string text(std::istreambuf_iterator<char>(file), {});
        std::smatch match;
        const std::regex entry(R"(\[Program\][^\[]*)" + key + R"(=([^\n]+))");
        return std::regex_search(text, match, entry) ? match[1].str() : std::string();
    }

    // Clicks grab's start button until the main window hides (a click the window was not
    // ready for is made again); the screen seen without it.
    std::optional<Image> startCapture(const Image& desktop, Point button = GrabStartButton) {
        std::optional<Image> shot;
        const bool hidden = waitFor(kEventually, [&] {
            click(button);
            return waitFor(3, [&] {
                shot = screen();
                return shot && shot->pixel(button.x, button.y) == desktop.pixel(button.x, button.y);
            });
        });
        EXPECT_TRUE(hidden) << "the main window did not hide; " << errors();
        return hidden ? shot : std::nullopt;
    }

    // Starts the capture of the whole screen with the button and returns the saved file
    // with the screen while the main window was away.
    void captureOnce(int number, const Image& desktop, std::optional<Image>& saved,
                     std::optional<Image>& screenMeanwhile) {
        screenMeanwhile = startCapture(desktop);
        ASSERT_TRUE(screenMeanwhile);
        saved = capture(number);
        std::string listing;
        for (const auto& name : files()) listing += name + " ";
        ASSERT_TRUE(saved) << errors() << "; saved: " << listing;
    }

    // Answers the share dialog: the monitor's row, then Share once that is enabled. A click
    // the dialog was not ready for is made again once its effect does not show.
    void shareTheMonitor(const Image& desktop) {
        std::optional<Image> dialog;
        // The dialog: its monitor row is white over the blue desktop.
        ASSERT_TRUE(waitFor(30, [&] {
            dialog = screen();
            return dialog && dialog->pixel(DialogMonitorRow.x, DialogMonitorRow.y) == 0xFFFFFF;
        })) << "no share dialog came up; " << errors();
        ASSERT_TRUE(screenWithMainWindow(true, &desktop)) << "grab's window did not show";
        const std::uint32_t disabledShare = dialog->pixel(DialogShareButton.x, DialogShareButton.y);
        ASSERT_TRUE(waitFor(kEventually, [&] {
            click(DialogMonitorRow);
            return waitFor(2, [&] {
                const auto shot = screen();
                return shot &&
                       shot->pixel(DialogShareButton.x, DialogShareButton.y) != disabledShare;
            });
        })) << "the monitor's row did not enable Share";
        ASSERT_TRUE(waitFor(kEventually, [&] {
            click(DialogShareButton);
            return waitFor(3, [&] { return !storedToken().empty(); });
        })) << "no restore token was stored; " << errors();
    }

    bool activeWindow_ = false;  // the stored capture mode, set before SetUp
    std::unique_ptr<Child> mutter_;
};

TEST_F(GnomeScreenCast, TheShareIsAskedOnceAndTheWholeScreenIsMuttersPicture) {
    const auto desktop = screen();
    ASSERT_TRUE(desktop) << "mutter's ScreenCast gave no picture";
    launchGrab();
    ASSERT_NO_FATAL_FAILURE(shareTheMonitor(*desktop));
    std::optional<Image> saved, meanwhile;
    ASSERT_NO_FATAL_FAILURE(captureOnce(1, *desktop, saved, meanwhile));
    EXPECT_EQ(firstDifference(*saved, *meanwhile), "");
    EXPECT_EQ(firstDifference(*saved, *desktop), "") << "the dialog or a window is in the picture";
    ASSERT_TRUE(screenWithMainWindow(true, &*desktop)) << "the main window did not come back";

    // The next run restores the share from the token: no dialog, the first capture works.
    grab_->stop();
    ASSERT_FALSE(storedToken().empty());
    // Gone from the screen first: the new run's window is told by the same pixels.
    ASSERT_TRUE(screenWithMainWindow(false, &*desktop)) << "the first run's window stayed";
    launchGrab();
    ASSERT_TRUE(screenWithMainWindow(true, &*desktop)) << "grab's window did not show again";
    ASSERT_NO_FATAL_FAILURE(captureOnce(2, *desktop, saved, meanwhile));
    EXPECT_EQ(firstDifference(*meanwhile, *desktop), "") << "a dialog came up on the restart";
    EXPECT_EQ(firstDifference(*saved, *desktop), "");
    EXPECT_EQ(errors().find("no picture"), std::string::npos) << errors();
}

TEST_F(GnomeScreenCast, WithoutAFrameTheCaptureFailsAndSavesNothing) {
    const auto desktop = screen();
    ASSERT_TRUE(desktop);
    launchGrab();
    ASSERT_TRUE(screenWithMainWindow(true, &*desktop)) << "grab's window did not show";
    // The share dialog stays unanswered: the cast never sends a frame. A click the window was
    // not ready for is made again once the bounded wait would have ended.
    ASSERT_TRUE(waitFor(60, [&] {
        click(GrabStartButton);
        return waitFor(15, [&] {
            return errors().find("no picture from the screen cast") != std::string::npos;
        });
    })) << errors();
    ASSERT_TRUE(screenWithMainWindow(true, &*desktop)) << "the main window did not come back";
    EXPECT_TRUE(std::filesystem::is_empty(out_));
    EXPECT_EQ(storedToken(), "");
}

// Without window places from the desktop, the active window is a window the user shares: asked
// at the first such capture in a dialog of its own. (Headless GNOME lists no windows in it, so
// only the refusal can be tried here.)
class GnomeSharedWindow : public GnomeScreenCast {
  protected:
    void SetUp() override {
        activeWindow_ = true;
        GnomeScreenCast::SetUp();
    }
};

TEST_F(GnomeSharedWindow, TheActiveWindowIsAskedForAndARefusalSavesNothing) {
    const auto desktop = screen();
    ASSERT_TRUE(desktop);
    launchGrab();
    ASSERT_NO_FATAL_FAILURE(shareTheMonitor(*desktop));
    const auto before = screen();
    ASSERT_TRUE(before);
    ASSERT_TRUE(startCapture(*desktop));
    ASSERT_TRUE(waitFor(30, [&] {
        const auto shot = screen();
        return shot && shot->pixel(DialogBody.x, DialogBody.y) !=
                           before->pixel(DialogBody.x, DialogBody.y);
    })) << "the active window's capture asked for no window; " << errors();
    ASSERT_TRUE(waitFor(kEventually, [&] {
        click(DialogCancelButton);
        return waitFor(3, [&] {
            return errors().find("no picture from the screen cast: the screen share was "
                                 "cancelled") != std::string::npos;
        });
    })) << errors();
    ASSERT_TRUE(screenWithMainWindow(true, &*desktop)) << "the main window did not come back";
    EXPECT_TRUE(std::filesystem::is_empty(out_));
    EXPECT_EQ(storedToken("WindowCastToken"), "");
    EXPECT_NE(storedToken(), "");
}

}  // namespace
}  // namespace wayland_e2e
