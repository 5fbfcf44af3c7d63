// The program at the desktop scalings people use, from 125 % to 200 %: the whole screen comes
// out whole, a region and its red frame sit on exact screen pixels, and the window keeps its
// layout. Each case runs the same checks over a table of resolutions.
// clang-format off
// gtest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/bmp_file.h"
#include "e2e/driver_scenario.h"
#include "e2e/grab_under_test.h"
#include "e2e/known_pixels.h"
#include "e2e/scenario_support.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

// A resolution and the whole twips per screen pixel that forms are laid out with there.
struct Scaling {
    int dotsPerInch;
    int twipsPerPixel;
};
constexpr Scaling kScalings[] = {{120, 12}, {144, 10}, {168, 9}, {192, 8}};

// The main window's client area in twips.
constexpr int kClientWidthTwips = 3855;
constexpr int kClientHeightTwips = 2850;

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string traceOf(const Scaling& scaling) {
    return std::to_string(scaling.dotsPerInch) + " dpi";
}

class ScalingScenarios : public DriverScenario<ScalingScenarios> {
  protected:
    void TearDown() override {
        XTestFakeButtonEvent(session_->display(), 1, False, CurrentTime);
        XSync(session_->display(), False);
        DriverScenario::TearDown();
    }

    // Starts the program at the scaling with the known pixels at their place and the save
    // folder typed in; false (the case skipped) where the driver cannot scale.
    bool startAt(const Scaling& scaling) {
        // The known pixels belong to the run before, under Wine to its prefix.
        pixels_.reset();
        if (grab_) grab_->stop();
        grab_ = GetParam().create();
        if (!grab_->useDotsPerInch(scaling.dotsPerInch)) return false;
        input_ = std::make_unique<XInput>(session_->display());
        pixels_ = grab_->showKnownPixels(*session_, Rect{40, 60, 400, 300});
        grab_->start(*session_, home_.path());
        client_ = main().client;
        twipsPerPixel_ = scaling.twipsPerPixel;
        known_ = grab_->window(KnownPixelsWindow::kTitle).value_or(WindowState{}).client;
        clickAt(place::P);
        input_->key(XK_a, {XK_Control_L});
        input_->type(grab_->folderText(out_.slash()));
        input_->key(XK_Tab);
        return true;
    }
    void clickAt(const ControlPlace& control) {
        int x = 0, y = 0;
        pointOf(client_, control, false, x, y, twipsPerPixel_);
        input_->click(x, y);
    }
    void button(bool down) {
        XTestFakeButtonEvent(session_->display(), 1, down ? True : False, CurrentTime);
        XSync(session_->display(), False);
        sleepMs(30);
    }
    void dragTo(int fromX, int fromY, int x, int y) {
        constexpr int kSteps = 4;
        for (int step = 1; step <= kSteps; ++step) {
            input_->move(fromX + (x - fromX) * step / kSteps, fromY + (y - fromY) * step / kSteps);
            sleepMs(60);
        }
    }
    std::string capture(int number) const {
        return out_.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    void removeCaptures() {
        std::error_code error;
        for (const auto& name : out_.files()) std::filesystem::remove(out_.slash() + name, error);
    }

    TempFolder out_;
    std::shared_ptr<void> pixels_;
    Rect known_;
    double twipsPerPixel_ = 15;
};

// The window is laid out at the whole twips per pixel: its client area is the layout's
// twips divided by it, give or take the pixel that Qt's own scale rounds.
TEST_P(ScalingScenarios, TheWindowIsLaidOutAtTheWholeTwipsPerPixel) {
    for (const Scaling& scaling : kScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) GTEST_SKIP() << "the driver cannot scale the desktop";
        EXPECT_NEAR(client_.width, double(kClientWidthTwips) / scaling.twipsPerPixel, 1.0);
        EXPECT_NEAR(client_.height, double(kClientHeightTwips) / scaling.twipsPerPixel, 1.0);
    }
}

TEST_P(ScalingScenarios, OnceTakesTheWholeScreenInScreenPixels) {
    for (const Scaling& scaling : kScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) GTEST_SKIP() << "the driver cannot scale the desktop";
        removeCaptures();
        clickAt(place::Command2);
        ASSERT_TRUE(waitFor(1.5, [&] { return !mainShown(); })) << "the main window stayed";
        sleepMs(600);
        const Pixels screen = session_->readScreen({0, 0, XSession::kWidth, XSession::kHeight});
        ASSERT_TRUE(waitFor(6, [&] { return exists(capture(1)); })) << "no capture file";
        const Pixels picture = readBmp(capture(1));
        ASSERT_EQ(picture.width, XSession::kWidth);
        ASSERT_EQ(picture.height, XSession::kHeight);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < picture.rgb.size(); ++i) differing += picture.rgb[i] != screen.rgb[i];
        EXPECT_EQ(differing, 0u) << "the file is not the screen";
        EXPECT_TRUE(waitFor(3, [&] { return mainShown(); })) << "the main window did not come back";
    }
}

TEST_P(ScalingScenarios, ARegionAndItsFrameSitOnScreenPixels) {
    for (const Scaling& scaling : kScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) GTEST_SKIP() << "the driver cannot scale the desktop";
        removeCaptures();
        // Odd places and sizes, which a scale of 1.25 or 1.75 cannot reach in its own pixels.
        const Rect selected{known_.x + 61, known_.y + 43, 201, 137};
        input_->move(selected.x, selected.y);
        input_->key(XK_F9);
        sleepMs(100);
        button(true);
        dragTo(selected.x, selected.y, selected.x + selected.width, selected.y + selected.height);
        EXPECT_TRUE(waitFor(3, [&] { return redFrameAround(*session_, selected); }))
            << "no red frame in the first pixels outside the rectangle";
        button(false);

        ASSERT_TRUE(waitFor(5, [&] { return exists(capture(1)); })) << "no capture file";
        const Pixels picture = readBmp(capture(1));
        ASSERT_EQ(picture.width, selected.width);
        ASSERT_EQ(picture.height, selected.height);
        std::size_t differing = 0;
        for (int y = 0; y < selected.height; ++y) {
            for (int x = 0; x < selected.width; ++x) {
                differing += picture.at(x, y) != KnownPixelsWindow::colourAt(
                                                      selected.x + x - known_.x,
                                                      selected.y + y - known_.y);
            }
        }
        EXPECT_EQ(differing, 0u) << "the file does not hold the rectangle's pixels";
        EXPECT_TRUE(waitFor(2, [&] { return !anyRedAround(*session_, selected); }))
            << "the frame stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScalingScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
