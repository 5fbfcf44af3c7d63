// The region selection and the system-wide keys on the real program: F9, a drag and a release
// with real X input, checked on the files written, the frame on the screen and the keys that
// other windows receive.
// clang-format off
// gtest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e/driver_scenario.h"
#include "e2e/bmp_file.h"
#include "e2e/grab_under_test.h"
#include "e2e/known_pixels.h"
#include "e2e/scenario_support.h"
#include "e2e/selection_start.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A plain window of the test's own that takes the focus and notes the keys it receives.
class KeyWindow {
  public:
    explicit KeyWindow(XSession& session) : session_(session) {
        Display* display = session.display();
        window_ = XCreateSimpleWindow(display, session.root(), 700, 60, 200, 100, 0, 0, 0xFFFFFF);
        XStoreName(display, window_, "grab-e2e-keys");
        XSelectInput(display, window_, KeyPressMask | KeyReleaseMask);
        XMapWindow(display, window_);
        XSync(display, False);
        waitFor(5, [&] { return session.isViewable(window_); });
    }
    ~KeyWindow() {
        XDestroyWindow(session_.display(), window_);
        XSync(session_.display(), False);
    }

    void focus() {
        session_.activate(window_);
        waitFor(2, [&] { return session_.activeWindow() == window_; });
        XSetInputFocus(session_.display(), window_, RevertToParent, CurrentTime);
        XSync(session_.display(), False);
        sleepMs(100);
        forget();
    }
    void forget() {
        XEvent event;
        while (
            XCheckWindowEvent(session_.display(), window_, KeyPressMask | KeyReleaseMask, &event)) {
        }
    }
    // Whether a press of keysym with exactly the modifier mask arrived since the last look.
    bool pressed(KeySym keysym, unsigned modifiers) {
        Display* display = session_.display();
        const KeyCode code = XKeysymToKeycode(display, keysym);
        bool seen = false;
        sleepMs(150);
        XSync(display, False);
        XEvent event;
        while (XCheckWindowEvent(display, window_, KeyPressMask | KeyReleaseMask, &event)) {
            const unsigned relevant = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask);
            if (event.type == KeyPress && event.xkey.keycode == code && relevant == modifiers) {
                seen = true;
            }
        }
        return seen;
    }

  private:
    XSession& session_;
    Window window_ = 0;
};

class SelectionScenarios : public DriverScenario<SelectionScenarios> {
  protected:
    void SetUp() override {
        display_ = session_->display();
        // Every selection below lies inside the known pixels' client area.
        startWithKnownPixels();
        enterText(place::P, grab_->folderText(out_.slash()));
        input_->key(XK_Tab);
        known_ = grab_->window(KnownPixelsWindow::kTitle).value_or(WindowState{}).client;
    }

    void TearDown() override {
        // A failed check may leave a button or a modifier down.
        for (unsigned button : {1u, 3u}) XTestFakeButtonEvent(display_, button, False, CurrentTime);
        for (KeySym key : {XK_Shift_L, XK_Control_L}) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, CurrentTime);
        }
        XSync(display_, False);
        if (grab_) grab_->stop();
    }

    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
        XSync(display_, False);
        sleepMs(30);
    }
    // Presses or releases a modifier, and waits until the system the program runs on has
    // taken it: under Wine the key and the mouse reach it through different programs, and a
    // move sent after the key may otherwise come first. A key that comes while no window of
    // Wine's has the X focus never reaches it, so it is sent again until it has; a modifier
    // pressed twice is still one held key.
    void hold(KeySym keysym, bool down) {
        EXPECT_TRUE(waitFor(kEventually, [&] {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False,
                              CurrentTime);
            XSync(display_, False);
            return waitFor(3, [&] { return grab_->modifierDown(keysym) == down; });
        })) << "the modifier did not reach the program";
    }
    // Moves in steps far enough apart in time that each one is taken.
    void moveTo(int x, int y) {
        Window root = 0, child = 0;
        int fromX = 0, fromY = 0, winX = 0, winY = 0;
        unsigned state = 0;
        XQueryPointer(display_, session_->root(), &root, &child, &fromX, &fromY, &winX, &winY,
                      &state);
        constexpr int kSteps = 4;
        for (int step = 1; step <= kSteps; ++step) {
            input_->move(fromX + (x - fromX) * step / kSteps, fromY + (y - fromY) * step / kSteps);
            sleepMs(60);
        }
    }
    // Moves on to (x, y) until the frame shows around expected.
    bool moveUntil(int x, int y, const Rect& expected) {
        moveTo(x, y);
        return moveUntilFramed(*input_, *session_, x, y, expected);
    }
    // F9, then, once the selection runs, the left button pressed at (x, y).
    void startAt(int x, int y) {
        ASSERT_TRUE(startSelectionAt(*input_, *grab_, x, y)) << "F9 started no selection";
        button(1, true);
    }

    bool anyRedAround(const Rect& r) { return e2e::anyRedAround(*session_, r); }

    std::string capture(int number) const {
        return out_.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    // The file holds exactly the known pixels of the screen rectangle r.
    void expectCaptureOf(const std::string& file, const Rect& r) {
        ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); }))
            << "no capture file " << file;
        const Pixels picture = readBmp(file);
        ASSERT_EQ(picture.width, r.width);
        ASSERT_EQ(picture.height, r.height);
        EXPECT_EQ(KnownPixelsWindow::differing(picture, r, known_), 0u)
            << "the file does not hold the screen's pixels";
        // Both programs write the same bytes for the same pixels.
        EXPECT_TRUE(fileBytes(file) == expectedBmp(picture)) << "the file's bytes differ";
    }
    // The status line reads text, where the driver can read it.
    void expectStatus(const std::string& text) {
        std::optional<std::string> status;
        waitFor(2, [&] { return (status = grab_->statusText()) == text || !status; });
        if (status) {
            EXPECT_EQ(*status, text);
        }
    }
    // The pointer grab or the mouse capture of the selection has gone: the mouse is the
    // other windows' again, though the left button is still held.
    void expectSelectionGone() {
        EXPECT_TRUE(waitFor(kEventually, [&] { return !grab_->selectionRunning(); }))
            << "the selection still holds the mouse";
    }
    bool isLinux() const { return GetParam().name == "Linux"; }

    Display* display_ = nullptr;
    TempFolder out_;
    Rect known_;
};

TEST_P(SelectionScenarios, DragAndReleaseSavesTheRectangleUnderARedFrame) {
    const Rect selected{100, 100, 200, 150};
    startAt(100, 100);
    EXPECT_TRUE(moveUntil(300, 250, selected)) << "no red frame just outside the rectangle";
    expectStatus("起点(100,100) 宽200,高150");
    button(1, false);

    expectCaptureOf(capture(1), selected);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !anyRedAround(selected); }))
        << "the frame stayed";
    expectSelectionGone();
    sleepMs(300);
    EXPECT_EQ(out_.files(), std::vector<std::string>{"Vorlik_Cap_1.bmp"});
}

TEST_P(SelectionScenarios, ShiftMakesASquare) {
    startAt(100, 100);
    hold(XK_Shift_L, true);
    EXPECT_TRUE(moveUntil(160, 130, {100, 100, 60, 60})) << "no square in the frame";
    button(1, false);
    hold(XK_Shift_L, false);
    expectCaptureOf(capture(1), {100, 100, 60, 60});
}

TEST_P(SelectionScenarios, CtrlMovesTheRectangle) {
    startAt(100, 100);
    EXPECT_TRUE(moveUntil(150, 140, {100, 100, 50, 40}));
    hold(XK_Control_L, true);
    EXPECT_TRUE(moveUntil(200, 180, {200, 180, 50, 40})) << "the frame did not move";
    button(1, false);
    hold(XK_Control_L, false);
    expectCaptureOf(capture(1), {200, 180, 50, 40});
}

TEST_P(SelectionScenarios, RightReleaseAndASecondF9CancelWithoutAFile) {
    const Rect selected{100, 100, 120, 80};
    startAt(100, 100);
    ASSERT_TRUE(moveUntil(220, 180, selected));
    button(3, true);
    button(3, false);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !anyRedAround(selected); }))
        << "the frame stayed";
    expectSelectionGone();
    button(1, false);

    startAt(100, 100);
    ASSERT_TRUE(moveUntil(220, 180, selected));
    input_->key(XK_F9);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !anyRedAround(selected); }))
        << "the frame stayed";
    expectSelectionGone();
    button(1, false);

    sleepMs(500);
    expectStatus("已完成.");
    EXPECT_TRUE(out_.files().empty());
    EXPECT_TRUE(grab_->running());
}

TEST_P(SelectionScenarios, F11HidesAndShowsTheMainWindow) {
    ASSERT_TRUE(mainShown());
    input_->key(XK_F11);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !mainShown(); }))
        << "F11 did not hide the window";
    grab_->activate(KnownPixelsWindow::kTitle);
    sleepMs(200);
    input_->key(XK_F11);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); })) << "F11 did not show the window";
    EXPECT_TRUE(waitFor(kEventually, [&] { return main().active; }))
        << "the window did not come to the front";
}

TEST_P(SelectionScenarios, ModifiedF9ReachesTheFocusedWindowAndPlainF9DoesNot) {
    if (!isLinux()) GTEST_SKIP() << "the focused window is an X window of the test";
    KeyWindow keys(*session_);
    keys.focus();
    input_->key(XK_F9, {XK_Shift_L});
    EXPECT_TRUE(keys.pressed(XK_F9, ShiftMask)) << "Shift+F9 did not arrive";
    EXPECT_FALSE(grab_->selectionRunning()) << "Shift+F9 started a selection";
    input_->key(XK_F11, {XK_Control_L});
    EXPECT_TRUE(keys.pressed(XK_F11, ControlMask)) << "Ctrl+F11 did not arrive";
    EXPECT_TRUE(mainShown());

    input_->key(XK_F9);
    EXPECT_FALSE(keys.pressed(XK_F9, 0)) << "F9 reached the focused window";
    EXPECT_TRUE(waitFor(kEventually, [&] { return grab_->selectionRunning(); }))
        << "F9 started no selection";
    input_->key(XK_F9);
    expectSelectionGone();
}

TEST_P(SelectionScenarios, AfterTheWindowClosesTheKeysReachOtherWindows) {
    if (!isLinux()) GTEST_SKIP() << "the focused window is an X window of the test";
    grab_->requestClose(kMainTitle);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !grab_->running(); })) << "grab did not end";

    KeyWindow keys(*session_);
    keys.focus();
    input_->key(XK_F9);
    EXPECT_TRUE(keys.pressed(XK_F9, 0));
    input_->key(XK_F11);
    EXPECT_TRUE(keys.pressed(XK_F11, 0));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SelectionScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
