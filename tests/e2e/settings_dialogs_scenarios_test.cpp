// The remembered settings, the folder and file dialogs and the stored capture source on the
// Linux program: real input into the real Qt dialogs, checked on the settings file, the
// files written and the viewer started.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "e2e/bmp_file.h"
#include "e2e/known_pixels.h"
#include "e2e/linux_scenario.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Writes the number of its arguments and then each argument on a line of its own.
constexpr char kRecordingViewer[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$#\" \"$@\" >> \"$0.record\"\n";

class SettingsDialogScenarios : public LinuxScenario {
  protected:
    void SetUp() override { startGrab(); }

    std::string capture(const TempFolder& folder, int number) const {
        return folder.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    // The program has left the dialog once its window is gone, which may take a while
    // after it was hidden when the machine is busy; then the main window has the focus.
    bool leftDialog(Window dialog) {
        return waitFor(10,
                       [&] {
                           XWindowAttributes attributes{};
                           return !XGetWindowAttributes(session_->display(), dialog, &attributes);
                       }) &&
               waitFor(3, [&] { return session_->activeWindow() == grab_.mainWindow(); });
    }
    std::optional<std::string> stored(const std::string& key) const {
        return grab_.storedSetting("Form1", key);
    }
};

TEST_F(SettingsDialogScenarios, EveryChangedSettingIsStoredAndRulesTheNextRun) {
    KnownPixelsWindow pixels(*session_, Rect{40, 60, 400, 300});
    TempFolder out;
    enterText(place::P, out.slash());
    click(place::Check1, true);
    enterText(place::Text1, "1000");
    click(place::Op1, true);
    closeGrab();
    EXPECT_EQ(stored("P"), out.slash());
    EXPECT_EQ(stored("Check1"), "1");
    EXPECT_EQ(stored("Text1"), "1000");
    EXPECT_EQ(stored("Op1"), "True");
    EXPECT_EQ(stored("Op0"), "False");

    // The next run shows them: the start button captures repeatedly at the stored interval,
    // into the stored folder, from the active window.
    startGrab();
    click(place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    session_->activate(pixels.window());
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(capture(out, 1)); }))
        << "no first capture";
    const auto first = Clock::now();
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(capture(out, 2)); }))
        << "no second capture";
    const double gap = std::chrono::duration<double>(Clock::now() - first).count();
    // The lower bound tells the stored interval from the 200 ms default; a loaded machine
    // only ever stretches the gap, so the upper one only tells it from an interval of 10 s.
    EXPECT_GT(gap, 0.8) << "not the stored interval of 1000 ms";
    EXPECT_LT(gap, 5.0) << "not the stored interval of 1000 ms";
    input_->key(XK_F11);
    ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); })) << "F11 did not show the window";
    EXPECT_EQ(readBmp(capture(out, 2)).width, session_->frameRect(pixels.window()).width)
        << "not the active window";
    closeGrab();
    EXPECT_EQ(stored("P"), out.slash());
    EXPECT_EQ(stored("Check1"), "1");
    EXPECT_EQ(stored("Text1"), "1000");
    EXPECT_EQ(stored("Op1"), "True");
}

TEST_F(SettingsDialogScenarios, TheFolderAndTheViewerPickedInTheDialogsServeTheNextCapture) {
    TempFolder work;
    // A blank in the names: the path reaches the viewer as one argument.
    const std::string folder = work.path() + "/picked folder";
    const std::string viewer = work.path() + "/my viewer";
    std::filesystem::create_directory(folder);
    writeText(viewer, kRecordingViewer);
    ::chmod(viewer.c_str(), 0755);

    click(place::Command3);
    auto browser = waitForWindow("抓取的图片保存到...");
    ASSERT_TRUE(browser) << "no folder dialog";
    input_->type(folder);
    input_->key(XK_Return);
    ASSERT_TRUE(leftDialog(*browser)) << "the folder dialog stayed";

    // Unticked the viewer is parked; ticking it again asks for a new one. The clicks are
    // far enough apart not to make a double click.
    click(place::ChOp, true);
    sleepMs(700);
    click(place::ChOp, true);
    auto chooser = waitForWindow("用来打开抓到的图片的工具:");
    if (!chooser) {
        closeGrab();
        FAIL() << "no file dialog; the box was stored as " << stored("ChOp").value_or("nothing");
    }
    input_->type(viewer);
    input_->key(XK_Return);
    ASSERT_TRUE(leftDialog(*chooser)) << "the file dialog stayed";

    selectRegion(100, 100, 200, 160);
    const std::string file = folder + "/Vorlik_Cap_1.bmp";
    if (!waitFor(5, [&] { return exists(file); })) {
        closeGrab();
        FAIL() << "no capture in the picked folder; the folder field held "
               << stored("P").value_or("nothing");
    }
    const std::string record = viewer + ".record";
    const std::string expected = "1\n" + file + "\n";
    EXPECT_TRUE(waitFor(kEventually, [&] { return readText(record).size() >= expected.size(); }))
        << "the viewer was not started";
    sleepMs(300);
    EXPECT_EQ(readText(record), expected);

    closeGrab();
    EXPECT_EQ(stored("P"), folder + "/");
}

TEST_F(SettingsDialogScenarios, StoredFrontBufferSourceSavesTheWholeDisplay) {
    grab_.stop();
    TempFolder out;
    writeText(settingsFile(), "[Form1]\nP=" + out.slash() + "\nOp3=true\nOp0=false\n");
    startGrab();
    click(place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    sleepMs(600);
    const Pixels screen = session_->readScreen({0, 0, XSession::kWidth, XSession::kHeight});
    const std::string file = capture(out, 1);
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); })) << "no capture file";
    expectSamePixels(readBmp(file), screen);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
        << "the main window did not come back";
    EXPECT_EQ(out.files(), std::vector<std::string>{"Vorlik_Cap_1.bmp"});
    // The source the capture came from is the one in effect.
    closeGrab();
    EXPECT_EQ(stored("Op3"), "True");
    EXPECT_EQ(stored("Op0"), "False");
}

}  // namespace
}  // namespace e2e
