// One copy per session and the commands for desktop shortcuts, on every driver: a second
// start hands over to the running copy, and `grab --action …` from another process does what
// F9, F11 and the automatic-capture start button do.
// clang-format off
// gtest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/bmp_file.h"
#include "e2e/driver_scenario.h"
#include "e2e/grab_under_test.h"
#include "e2e/known_pixels.h"
#include "e2e/linux_scenario.h"
#include "e2e/scenario_support.h"
#include "e2e/selection_start.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

// The error_code overload answers false where the other would throw, so a poll can simply try
// again.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Runs each test on every driver against one copy in grab_, which captures into out_. Further
// copies are separate processes, watched through their exit status and through what they change in
// the first.
class SingleCopyScenarios : public DriverScenario<SingleCopyScenarios> {
  protected:
    void SetUp() override {
        startWithKnownPixels();
        // The driver puts the path in the form its program reads: under Wine /tmp/x/ is typed as
        // Z:\tmp\x\.
        enterText(place::P, grab_->folderText(out_.slash()));
        input_->key(XK_Tab);
    }

    // Runs grab once more with these arguments and gives its exit status, -1 when it did
    // not end.
    int startAgain(const std::vector<std::string>& arguments) {
        auto again = grab_->launch(arguments);
        // Starting a process under Wine takes longer, hence 40 s instead of 10. The -1 for a copy
        // still running differs from both statuses the tests expect, 0 and 2.
        if (!again->waitForExit(isLinux() ? 10 : 40)) return -1;
        return again->exitStatus();
    }
    // Once a selection runs: a drag inside the known pixels, saved as the next file.
    void expectRegionSaved(int number) {
        ASSERT_TRUE(waitFor(kEventually, [&] { return grab_->selectionRunning(); }))
            << "no selection started";
        // The drag may begin only after the wait above. From (100, 100) to (220, 180) it spans 120
        // by 80, the size checked in the file below.
        EXPECT_TRUE(dragRegion(*input_, *session_, 100, 100, 220, 180, 60))
            << "no red frame around the rectangle";
        const std::string file = capture(number);
        ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); }))
            << "no capture file " << file;
        const Pixels picture = readBmp(file);
        EXPECT_EQ(picture.width, 120);
        EXPECT_EQ(picture.height, 80);
    }
    std::string capture(int number) const {
        return out_.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    std::size_t captures() const {
        std::size_t count = 0;
        // rfind from position 0 matches only at the start of the name, so other files in the
        // folder don't count.
        for (const auto& name : out_.files()) count += name.rfind("Vorlik_Cap_", 0) == 0 ? 1 : 0;
        return count;
    }
    bool isLinux() const { return GetParam().name == "Linux"; }

    TempFolder out_;
};

TEST_P(SingleCopyScenarios, ASecondStartShowsTheRunningCopyAndStopsRepeatedCapture) {
    tick(place::Check1);
    enterText(place::Text1, "100");
    click(place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }))
        << "repeated capture did not start";
    // A single capture would leave one file; the second proves that the capture repeats.
    ASSERT_TRUE(waitFor(kEventually, [&] { return captures() >= 2; })) << "nothing was captured";

    EXPECT_EQ(startAgain({}), 0);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown() && main().active; }))
        << "the running copy's window did not come to the front";
    EXPECT_TRUE(grab_->running());
    // A capture under way when the window came up may still write its file, so the count is taken
    // only after a pause. The 600 ms that follow would hold several captures at the interval of
    // 100 ms.
    sleepMs(400);
    const std::size_t stopped = captures();
    sleepMs(600);
    EXPECT_EQ(captures(), stopped) << "repeated capture went on";
}

TEST_P(SingleCopyScenarios, ASecondStartRaisesTheRunningCopyFromBehindAnother) {
    // The main window stays open but loses the foreground, so its being active later can only come
    // from the second start.
    grab_->activate(KnownPixelsWindow::kTitle);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !main().active; }));
    EXPECT_EQ(startAgain({}), 0);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown() && main().active; }))
        << "the running copy's window did not come to the front";
    EXPECT_TRUE(grab_->running());
}

TEST_P(SingleCopyScenarios, AfterTheCopyClosesANewStartRunsAndServes) {
    grab_->requestClose(kMainTitle);
    ASSERT_EQ(grab_->waitForExit(15), 0);
    grab_->start(*session_, home_.path());
    EXPECT_TRUE(mainShown());
    input_->key(XK_F11);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }))
        << "F11 did not reach the new copy";
    // F11 has just hidden the window, so its return shows that the second start reached the new
    // copy.
    EXPECT_EQ(startAgain({}), 0);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); })) << "the new copy did not serve";
}

// The steps build on each other: toggle must leave the window shown again, and region and once
// write files 1 and 2 because the numbering goes on within one run.
TEST_P(SingleCopyScenarios, ActionsFromAnotherProcessDoWhatTheKeysAndTheButtonDo) {
    // toggle: F11
    ASSERT_EQ(startAgain({"--action", "toggle"}), 0);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }))
        << "toggle did not hide the window";
    ASSERT_EQ(startAgain({"--action", "toggle"}), 0);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
        << "toggle did not show the window";

    // region: F9
    ASSERT_EQ(startAgain({"--action", "region"}), 0);
    expectRegionSaved(1);

    // once: the automatic-capture start button
    ASSERT_EQ(startAgain({"--action=once"}), 0);
    // The action is joined with an equals sign here and given as a separate argument elsewhere, so
    // both spellings are covered.
    EXPECT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }))
        << "once did not hide the window";
    EXPECT_TRUE(waitFor(kEventually, [&] { return exists(capture(2)); }))
        << "once captured nothing";
    // The full screen width tells this capture from the 120 pixels of the region before it.
    EXPECT_EQ(readBmp(capture(2)).width, XSession::kWidth);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
        << "the window did not come back";

    // An unknown action ends with 2 and help with 0. The running copy must stay as it was, with
    // its window shown.
    EXPECT_EQ(startAgain({"--action", "sideways"}), 2);
    EXPECT_EQ(startAgain({"--help"}), 0);
    EXPECT_TRUE(grab_->running());
    EXPECT_TRUE(mainShown()) << "a refused or help start reached the running copy";
}

TEST_P(SingleCopyScenarios, AnActionStartsGrabWhenNoneRuns) {
    grab_->requestClose(kMainTitle);
    ASSERT_EQ(grab_->waitForExit(15), 0);
    // With no copy to hand over to, this process becomes the running one and stays. startAgain
    // would wait for its end in vain, so the process is kept here and its exit is checked last.
    auto started = grab_->launch({"--action", "region"});
    ASSERT_TRUE(waitFor(isLinux() ? 10 : 40, [&] { return mainShown(); })) << "grab did not start";
    expectRegionSaved(1);
    EXPECT_TRUE(started->running());
    grab_->requestClose(kMainTitle);
    EXPECT_TRUE(started->waitForExit(15));
    EXPECT_EQ(started->exitStatus(), 0);
}

// Windows frees the objects of a process that ends in any way; a socket file stays.
using LinuxSingleCopy = LinuxScenario;

// SIGKILL gives the first copy no chance to clean up. The toggle at the end proves that the next
// copy not only starts but can also be reached by a third process.
TEST_F(LinuxSingleCopy, AKilledCopyLeavesNothingInTheWayOfTheNext) {
    startGrab();
    ASSERT_EQ(kill(grab_.pid(), SIGKILL), 0);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !grab_.running(); }));
    startGrab();
    auto again = grab_.launch({"--action", "toggle"});
    ASSERT_TRUE(again->waitForExit(10));
    EXPECT_EQ(again->exitStatus(), 0);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }));
}

// The driver's name ends each test's name, as in
// Drivers/SingleCopyScenarios.AnActionStartsGrabWhenNoneRuns/Linux.
INSTANTIATE_TEST_SUITE_P(Drivers, SingleCopyScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
