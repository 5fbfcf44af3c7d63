// The X11 program on servers people run without a desktop: no window manager, and a screen
// of 8-bit colour-mapped pixels.
// clang-format off
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/bmp_file.h"
#include "e2e/child_process.h"
#include "e2e/known_pixels.h"
#include "e2e/linux_scenario.h"
#include "e2e/scenario_support.h"

#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

constexpr const char* kMessageTitle = "Hemrit的抓屏器";

class WithoutWindowManager : public LinuxScenario {
  public:
    static void SetUpTestSuite() {
        // GoogleTest calls this once before the suite's first test, so the tests of this suite
        // share one X server.
        session_ = new XSession(XSession::kWidth, XSession::kHeight, 40, {24, false});
    }

  protected:
    // Position in the stack, bottom 0; -1 when the window is no top-level one.
    int stackPlace(Window window) {
        const auto windows = session_->clientWindows();
        const auto at = std::find(windows.begin(), windows.end(), window);
        // Being lower than any real place, -1 makes a box that has gone from the list fail the
        // comparison with its window's place.
        return at == windows.end() ? -1 : static_cast<int>(at - windows.begin());
    }
    void expectKnownWindow(const std::string& file, const Rect& client) {
        ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); }))
            << "no capture file " << file;
        const Pixels picture = readBmp(file);
        // The sizes are checked first, since the loops below take their bounds from the client
        // area and not from the picture.
        ASSERT_EQ(picture.width, client.width);
        ASSERT_EQ(picture.height, client.height);
        std::size_t differing = 0;
        for (int y = 0; y < client.height; ++y) {
            for (int x = 0; x < client.width; ++x) {
                // Differences are counted, not reported one by one, so a wrong picture of 400 by
                // 300 gives one failure instead of up to 120000.
                differing += picture.at(x, y) != KnownPixelsWindow::colourAt(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0u) << "the file is not the known pixels window";
    }
};

TEST_F(WithoutWindowManager, TheActiveWindowIsTheFocusedOneOrTheOneUnderThePointer) {
    const Rect known{40, 60, 400, 300};
    KnownPixelsWindow pixels(*session_, known);
    startGrab();
    TempFolder out;
    enterText(place::P, out.slash());
    click(place::Op1, true);

    click(place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }));
    // The focus is moved only once the main window has gone, so the known window is the active one
    // when the capture is taken.
    session_->activate(pixels.window());
    expectKnownWindow(out.slash() + "Vorlik_Cap_1.bmp", known);
    // The main window must be back before the second round; otherwise the next wait for it to hide
    // could be met by the first hiding.
    ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); }));

    // Hidden again, the focus goes back to the root: the keys then reach the window under
    // the pointer.
    input_->move(known.x + 50, known.y + 50);
    click(place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }));
    // After the click the pointer is put over the known window again, at (90, 110), which lies
    // within its 40 to 439 across and 60 to 359 down.
    input_->move(known.x + 50, known.y + 50);
    expectKnownWindow(out.slash() + "Vorlik_Cap_2.bmp", known);
}

TEST_F(WithoutWindowManager, AMessageBoxStaysAboveItsWindowAfterF11HidesAndShowsIt) {
    startGrab();
    TempFolder out;
    // The path names a subfolder that the test never creates, and the message box is the program's
    // reaction to it.
    enterText(place::P, out.slash() + "missing/");
    click(place::Command2);
    const auto box = waitForWindow(kMessageTitle);
    ASSERT_TRUE(box) << "no message box";

    input_->key(XK_F11);
    // Waiting for each change separately keeps the two F11 presses apart: without this, the wait
    // for the window to be shown could succeed before it was ever hidden.
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }));
    input_->key(XK_F11);
    ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); }));
    EXPECT_TRUE(waitFor(kEventually, [&] {
        return session_->isViewable(*box) && stackPlace(*box) > stackPlace(grab_.mainWindow());
    })) << "the box went under its window";
    EXPECT_TRUE(waitFor(kEventually, [&] { return session_->activeWindow() == *box; }))
        << "the box does not have the focus";
    // Sent after the check of the focus, because the key goes to whichever window has it.
    input_->key(XK_Return);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !session_->isViewable(*box); }))
        << "Enter did not close the box";
}

class EightBitScreen : public LinuxScenario {
  public:
    static void SetUpTestSuite() {
        session_ = new XSession(XSession::kWidth, XSession::kHeight, 40, {8, false});
    }
};

TEST_F(EightBitScreen, GrabEndsWithOneLineAndStatusOne) {
    const std::string errors = home_.path() + "/stderr";
    // Started directly and not with startGrab, so that its standard error goes to a file the test
    // can read after the exit.
    ChildProcess grab({GRAB_EXECUTABLE},
                      {"DISPLAY=" + session_->displayName(), "HOME=" + home_.path(),
                       "XDG_RUNTIME_DIR=" + home_.path()},
                      errors);
    ASSERT_TRUE(grab.waitForExit(20)) << "grab did not end";
    // A program ended by a signal would report 128 plus the signal's number, such as 134 for an
    // abort, so 1 also rules out a crash.
    EXPECT_EQ(grab.exitStatus(), 1);
    const std::string told = readText(errors);
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("8-bit"), std::string::npos) << told;
}

}  // namespace
}  // namespace e2e
