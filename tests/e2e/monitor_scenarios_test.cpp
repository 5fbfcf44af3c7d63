// The Linux program on desktops of several monitors, laid out with RandR on one X screen:
// the whole screen is the primary monitor wherever it lies, and a region can be taken on
// every monitor.
// clang-format off
// gtest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/bmp_file.h"
#include "e2e/known_pixels.h"
#include "e2e/linux_grab.h"
#include "e2e/scenario_support.h"
#include "e2e/selection_start.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

// Runs one test for each monitor layout: it takes the whole screen, compares the file with the
// primary monitor's rectangle as read from the X screen, then drags a region on each monitor and
// compares that file with known pixels. SetUp must lay out the monitors and show the pixels before
// it starts the program, then types the output folder. The X session is shared by the whole suite,
// so TearDown undoes what a test did to it.
struct Layout {
    std::string name;
    // The primary first.
    std::vector<Rect> monitors;
};

// GoogleTest finds this by argument lookup and prints the name for a parameter instead of its raw
// bytes.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// The monitors of each layout tile 1280 by 1024 without gaps, and no primary starts at 0,0, so a
// capture taken from the screen's origin fails.
const Layout kLayouts[] = {
    {"PrimaryRight", {{640, 0, 640, 1024}, {0, 0, 640, 1024}}},
    {"PrimaryBelow", {{0, 512, 1280, 512}, {0, 0, 1280, 512}}},
    {"ThreePrimaryInTheMiddle", {{427, 0, 426, 1024}, {0, 0, 427, 1024}, {853, 0, 427, 1024}}},
};

// With the error code a failed lookup gives false instead of throwing, so the polling goes on.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

class MonitorScenarios : public ::testing::TestWithParam<Layout> {
  protected:
    static void SetUpTestSuite() { session_ = new XSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        session_->setMonitors(GetParam().monitors);
        input_ = std::make_unique<XInput>(session_->display());
        // Across every monitor, so that each region lands on known pixels.
        pixels_ = grab_.showKnownPixels(*session_, Rect{20, 20, 1240, 984});
        grab_.start(*session_, home_.path());
        known_ = grab_.window(KnownPixelsWindow::kTitle).value_or(WindowState{}).client;
        client_ = grab_.window(kMainTitle).value_or(WindowState{}).client;
        int x = 0, y = 0;
        pointOf(client_, place::P, false, x, y);
        input_->click(x, y);
        // Control+A selects the old folder, so the typed one replaces it.
        input_->key(XK_a, {XK_Control_L});
        input_->type(out_.slash());
        input_->key(XK_Tab);
    }
    void TearDown() override {
        // A button left down would carry over into the next layout's test.
        XTestFakeButtonEvent(session_->display(), 1, False, CurrentTime);
        grab_.stop();
        pixels_.reset();
        session_->setMonitors({});
    }

    bool mainShown() { return grab_.window(kMainTitle).value_or(WindowState{}).shown; }
    std::string capture(int number) const {
        return out_.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    void button(bool down) {
        XTestFakeButtonEvent(session_->display(), 1, down ? True : False, CurrentTime);
        XSync(session_->display(), False);
        sleepMs(30);
    }
    // F9 and a drag over r, checked on the frame and then on the file.
    void selectAndExpect(const Rect& r, int number) {
        // A failed ASSERT leaves only this function; the loop over the monitors goes on.
        ASSERT_TRUE(startSelectionAt(*input_, grab_, r.x, r.y)) << "F9 started no selection";
        button(true);
        constexpr int kSteps = 4;
        for (int step = 1; step <= kSteps; ++step) {
            // Multiplying before dividing makes the last step land on the corner: a width of 151
            // gives offsets 37, 75, 113 and 151.
            input_->move(r.x + r.width * step / kSteps, r.y + r.height * step / kSteps);
            sleepMs(60);
        }
        EXPECT_TRUE(moveUntilFramed(*input_, *session_, r.x + r.width, r.y + r.height, r))
            << "no red frame just outside the rectangle";
        button(false);
        ASSERT_TRUE(waitFor(kEventually, [&] { return exists(capture(number)); }))
            << "no capture file";
        const Pixels picture = readBmp(capture(number));
        // The end corner is exclusive: a drag from x 41 to 192 gives 151 columns.
        ASSERT_EQ(picture.width, r.width);
        ASSERT_EQ(picture.height, r.height);
        EXPECT_EQ(KnownPixelsWindow::differing(picture, r, known_), 0u)
            << "the file does not hold the rectangle's pixels";
    }

    static inline XSession* session_ = nullptr;
    TempFolder home_;
    TempFolder out_;
    LinuxGrab grab_;
    std::unique_ptr<XInput> input_;
    std::shared_ptr<void> pixels_;
    Rect known_;
    Rect client_;
};

TEST_P(MonitorScenarios, TheWholeScreenIsThePrimaryMonitorAndARegionWorksOnEach) {
    const Rect primary = GetParam().monitors.front();
    int x = 0, y = 0;
    pointOf(client_, place::Command2, false, x, y);
    input_->click(x, y);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    sleepMs(600);
    // Read before waiting for the file, while the main window is still away; once back it could
    // cover part of the screen.
    const Pixels screen = session_->readScreen(primary);
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(capture(1)); })) << "no capture file";
    const Pixels picture = readBmp(capture(1));
    ASSERT_EQ(picture.width, primary.width);
    ASSERT_EQ(picture.height, primary.height);
    EXPECT_TRUE(picture.rgb == screen.rgb) << "the file is not the primary monitor";
    ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
        << "the main window did not come back";

    // The whole screen took number 1.
    int number = 2;
    for (const Rect& monitor : GetParam().monitors) {
        SCOPED_TRACE("monitor at " + std::to_string(monitor.x) + "," + std::to_string(monitor.y));
        // The region ends 192 right of and 174 below the monitor's corner, which fits the smallest
        // width, 426, and height, 512. On the primary of PrimaryRight it spans x 681 to 832.
        selectAndExpect({monitor.x + 41, monitor.y + 77, 151, 97}, number++);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MonitorScenarios, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters and digits.
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
