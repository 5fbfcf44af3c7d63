// grab's side of the Screenshot portal against a portal of the test's own on a private bus: a
// portal still starting is asked at once and the first picture waits for it beyond a call's
// time; each wait that runs out fails the picture with its reason, also on stderr.
#include "platform/wayland/portal_screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "forms/failure.h"
#include "session_tools.h"

namespace wayland {
namespace {

using wayland_e2e::Child;
using wayland_e2e::kEventually;

// A call's time in the first case: long enough for a loaded machine to answer a running
// portal, well short of the portal's start.
constexpr int AnswerMs = 2000;

std::unique_ptr<Child> startPortal(const std::vector<std::string>& options) {
    // The portal of an earlier case may still be leaving the bus.
    wayland_e2e::waitFor(kEventually, [] {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop"));
    });
    std::vector<std::string> argv{GRAB_FAKE_SCREENSHOT_PORTAL};
    argv.insert(argv.end(), options.begin(), options.end());
    auto portal = std::make_unique<Child>(argv);
    if (!portal->waitForLine("ready", kEventually)) return nullptr;
    return portal;
}

// What the code under test writes to standard error meanwhile.
class StderrCapture {
  public:
    StderrCapture() : path_(std::filesystem::temp_directory_path() /
                            ("grab-portal-test-" + std::to_string(getpid()) + ".err")) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        std::FILE* file = std::fopen(path_.c_str(), "w");
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~StderrCapture() {
        restore();
        std::filesystem::remove(path_);
    }
    std::string text() {
        std::fflush(stderr);
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::filesystem::path path_;
    int saved_ = -1;
};

void expectThePortalsPicture(const capture::Picture& picture) {
    ASSERT_EQ(picture.width(), 4);
    ASSERT_EQ(picture.height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(picture.row(y)[x], (40u * x) << 16 | (60u * y) << 8 | 200u) << x << "," << y;
        }
    }
}

TEST(PortalScreenshot, APortalStillStartingIsAskedAtOnceAndTheFirstPictureWaitsForIt) {
    auto portal = startPortal({"--starting"});
    ASSERT_TRUE(portal);
    PortalScreenshot screenshot({static_cast<int>(kEventually * 1000), AnswerMs});
    // Asked before any picture, so the bus starts the portal at grab's start.
    ASSERT_TRUE(portal->waitForLine("held Get", kEventually));

    // The portal comes up well after a call's time; the picture waits for it all the same.
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(2 * AnswerMs + 500, Qt::PreciseTimer, [&] { portal->send("answer\n"); });
    capture::Picture picture;
    ASSERT_NO_THROW(screenshot.read(picture));
    EXPECT_GT(clock.elapsed(), 2 * AnswerMs);
    expectThePortalsPicture(picture);
    // The portal's file is gone once read.
    const auto written = portal->line(kEventually);
    ASSERT_TRUE(written && written->rfind("picture ", 0) == 0) << written.value_or("");
    EXPECT_FALSE(std::filesystem::exists(written->substr(8)));
}

TEST(PortalScreenshot, AWaitThatRunsOutFailsThePictureWithItsReason) {
    // The bound a case is about is short; the others leave a loaded machine time.
    constexpr int Ample = static_cast<int>(kEventually * 1000);
    struct Case {
        const char* option;
        PortalBounds bounds;
        std::string reason;
    };
    for (const Case& c :
         {Case{"--starting", {500, Ample}, "the Screenshot portal did not start within 1 s"},
          Case{"--silent", {Ample, 1500}, "the Screenshot portal did not take the call within 2 s"},
          // The call itself is taken at once, also on a loaded machine.
          Case{"--no-response", {Ample, 3000}, "the Screenshot portal gave no answer within 3 s"}}) {
        auto portal = startPortal({c.option});
        ASSERT_TRUE(portal) << c.option;
        StderrCapture errors;
        PortalScreenshot screenshot(c.bounds);
        capture::Picture picture;
        try {
            screenshot.read(picture);
            ADD_FAILURE() << c.option << ": a picture without an answer";
        } catch (const forms::Failure& failure) {
            EXPECT_EQ(failure.what(), c.reason) << c.option;
        }
        EXPECT_EQ(errors.text(), "grab: " + c.reason + "\n") << c.option;
    }
}

TEST(PortalScreenshot, APortalThatCameUpTooLateServesTheNextPicture) {
    auto portal = startPortal({"--starting"});
    ASSERT_TRUE(portal);
    PortalScreenshot screenshot({500, static_cast<int>(kEventually * 1000)});
    capture::Picture picture;
    EXPECT_THROW(screenshot.read(picture), forms::Failure);
    portal->send("answer\n");
    ASSERT_NO_THROW(screenshot.read(picture));
    expectThePortalsPicture(picture);
}

}  // namespace
}  // namespace wayland
