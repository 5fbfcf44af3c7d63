// The program at the desktop scalings people use, from 125 % to 200 %: the whole screen comes
// out whole, a region and its red frame sit on exact screen pixels, and the window keeps its
// layout. Each case runs the same checks over a table of resolutions.
// clang-format off
// gtest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/bmp_file.h"
#include "e2e/driver_scenario.h"
#include "e2e/grab_under_test.h"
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

// A resolution and the whole twips per screen pixel that forms are laid out with there. The
// desktop sets it as Xft.dpi (Windows: LogPixels), or on Linux Qt's own variable scales the
// program by dotsPerInch / 96 on a 96 dpi desktop.
struct Scaling {
    int dotsPerInch;
    int twipsPerPixel;
    const char* qtVariable = nullptr;
};
constexpr Scaling kScalings[] = {{120, 12}, {144, 10}, {168, 9}, {192, 8}};
constexpr Scaling kQtScalings[] = {
    {120, 12, "QT_SCALE_FACTOR"},         {144, 10, "QT_SCALE_FACTOR"},
    {168, 9, "QT_SCALE_FACTOR"},          {192, 8, "QT_SCALE_FACTOR"},
    {120, 12, "QT_SCREEN_SCALE_FACTORS"}, {144, 10, "QT_SCREEN_SCALE_FACTORS"},
    {168, 9, "QT_SCREEN_SCALE_FACTORS"},  {192, 8, "QT_SCREEN_SCALE_FACTORS"},
};
// Captions are checked at 100 % as well, where the layout was measured for another font.
constexpr Scaling kCaptionScalings[] = {{96, 15}, {120, 12}, {144, 10}, {168, 9}, {192, 8}};

std::string scaleOf(const Scaling& scaling) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", scaling.dotsPerInch / 96.0);
    return text;
}

// The main window's client area in twips.
constexpr int kClientWidthTwips = 3855;
constexpr int kClientHeightTwips = 2850;

// A caption's box in the client area in twips, containers' offsets added, and where its
// text must end: the box's right edge, or the left edge of a control the box reaches under.
struct CaptionBox {
    const char* name;
    ControlPlace place;
    int freeRight;
    // The caption has descenders or underscores, which must show below the other glyphs.
    bool descenders = false;
    // The caption fills its box whole, so its end tells nothing: "ms", whose two letters
    // are more than twice as wide as high, and "m" alone is not.
    bool ms = false;
};
constexpr CaptionBox kCaptions[] = {
    {"Label1", {60, 60, 645, 225}, 690, false},  // P
    {"TS", {150, 600, 2595, 195}, 2610, false},  // Cap
    {"ChOp", {150, 870, 2175, 225}, 2325, false},
    {"Check1", {150, 1470, 2325, 225}, 2475, false},
    {"L", {3240, 1470, 195, 255}, 3435, false, true},
    {"Op(0)", {150, 1770, 1095, 195}, 1245, false},
    {"Op(1)", {1320, 1770, 1035, 195}, 2355, false},
    {"Op(2)", {150, 2010, 1185, 195}, 1320, false},  // Op(3)
    {"Op(3)", {1320, 2010, 1185, 195}, 2505, false},
    {"Label2", {150, 2280, 1905, 195}, 2055, false},
    // "已保存到:Vorlik_Cap_0.bmp": repeated capture names the file before its start
    {"Lab", {60, 2610, 3735, 195}, 3795, true},
};

bool isInk(unsigned rgb, unsigned background) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((rgb >> shift) & 0xFF);
        const int b = static_cast<int>((background >> shift) & 0xFF);
        if (std::abs(a - b) > 48) return true;
    }
    return false;
}

// Where a caption's text was cut: text that ends inside its room leaves the column before
// its last blank (the last may be either side's, as a scaled layout rounds), cut text
// reaches it.
// A caption with descenders is cut at the bottom when its lowest ink is the box's last row:
// they may pass the box, but must not end exactly where it does.
std::string cutEdge(const Pixels& shot, const Rect& box, int freeRight, const CaptionBox& caption,
                    unsigned background) {
    const auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return false;
        return isInk(shot.at(x, y), background);
    };
    if (caption.ms) {
        int left = shot.width, right = -1, top = shot.height, bottom = -1;
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < freeRight - 1; ++x) {
                if (!ink(x, y)) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return "no text";
        return right - left + 1 > 2 * (bottom - top + 1) ? "" : "right: one letter shows";
    }
    for (int y = box.y; y < box.y + box.height; ++y) {
        if (ink(freeRight - 2, y)) return "right, at row " + std::to_string(y - box.y);
    }
    if (!caption.descenders) return "";
    int lowest = -1;
    for (int y = box.y; y < shot.height; ++y) {
        for (int x = box.x; x < freeRight; ++x) {
            if (ink(x, y)) lowest = y;
        }
    }
    if (lowest == box.y + box.height - 1) return "bottom";
    return "";
}

std::string traceOf(const Scaling& scaling) {
    if (scaling.qtVariable) return std::string(scaling.qtVariable) + "=" + scaleOf(scaling);
    return std::to_string(scaling.dotsPerInch) + " dpi";
}

class ScalingScenarios : public DriverScenario<ScalingScenarios> {
  protected:
    void SetUp() override {
        if (!GetParam().create()->useDotsPerInch(96)) {
            GTEST_SKIP() << "the driver cannot scale the desktop";
        }
    }
    void TearDown() override {
        XTestFakeButtonEvent(session_->display(), 1, False, CurrentTime);
        XSync(session_->display(), False);
        DriverScenario::TearDown();
    }

    // Starts the program at the scaling with the known pixels at their place and the save
    // folder typed in; false (the case skipped) where the driver cannot scale so.
    bool startAt(const Scaling& scaling) {
        // The known pixels belong to the run before, under Wine to its prefix.
        pixels_.reset();
        if (grab_) grab_->stop();
        grab_ = GetParam().create();
        if (scaling.qtVariable) {
            auto* linuxGrab = dynamic_cast<LinuxGrab*>(grab_.get());
            if (!linuxGrab || !linuxGrab->useDotsPerInch(96)) return false;
            linuxGrab->addEnvironment(std::string(scaling.qtVariable) + "=" + scaleOf(scaling));
        } else if (!grab_->useDotsPerInch(scaling.dotsPerInch)) {
            return false;
        }
        input_ = std::make_unique<XInput>(session_->display());
        pixels_ = grab_->showKnownPixels(*session_, kKnownPixels);
        // A user of its own each time, so no setting of the run before is in effect.
        homes_.push_back(std::make_unique<TempFolder>());
        grab_->start(*session_, homes_.back()->path());
        client_ = main().client;
        twipsPerPixel_ = scaling.twipsPerPixel;
        known_ = grab_->window(KnownPixelsWindow::kTitle).value_or(WindowState{}).client;
        clickAt(place::P);
        input_->key(XK_a, {XK_Control_L});
        input_->type(grab_->folderText(out_.slash()));
        input_->key(XK_Tab);
        return true;
    }
    // 开始抓取 once: 2 s later the file holds the whole screen, pixel for pixel.
    void expectWholeScreenOnce() {
        removeCaptures();
        clickAt(place::Command2);
        ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
        sleepMs(600);
        const Pixels screen = session_->readScreen({0, 0, XSession::kWidth, XSession::kHeight});
        std::string file;
        ASSERT_TRUE(waitFor(kEventually, [&] { return !(file = onlyCapture()).empty(); }))
            << "no capture";
        const Pixels picture = readBmp(file);
        ASSERT_EQ(picture.width, XSession::kWidth);
        ASSERT_EQ(picture.height, XSession::kHeight);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
            differing += picture.rgb[i] != screen.rgb[i];
        }
        EXPECT_EQ(differing, 0u) << "the file is not the screen";
        EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
            << "the main window did not come back";
    }
    // F9 and a drag over the known pixels: the frame in the first pixels outside the
    // rectangle during the drag, the rectangle's pixels in the file after the release.
    void expectRegionUnderItsFrame() {
        removeCaptures();
        // Odd places and sizes, which a scale of 1.25 or 1.75 cannot reach in its own pixels.
        const Rect selected{known_.x + 61, known_.y + 43, 201, 137};
        ASSERT_TRUE(startSelectionAt(*input_, *grab_, selected.x, selected.y))
            << "F9 started no selection";
        button(true);
        const int toX = selected.x + selected.width;
        const int toY = selected.y + selected.height;
        dragTo(selected.x, selected.y, toX, toY);
        EXPECT_TRUE(moveUntilFramed(*input_, *session_, toX, toY, selected))
            << "no red frame in the first pixels outside the rectangle";
        button(false);

        std::string file;
        ASSERT_TRUE(waitFor(kEventually, [&] { return !(file = onlyCapture()).empty(); }))
            << "no capture";
        const Pixels picture = readBmp(file);
        ASSERT_EQ(picture.width, selected.width);
        ASSERT_EQ(picture.height, selected.height);
        EXPECT_EQ(KnownPixelsWindow::differing(picture, selected, known_), 0u)
            << "the file does not hold the rectangle's pixels";
        EXPECT_TRUE(waitFor(kEventually, [&] { return !anyRedAround(*session_, selected); }))
            << "the frame stayed";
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
    // The one capture in the folder, empty while there is none; numbers go on rising in a
    // run after the files before were removed.
    std::string onlyCapture() const {
        for (const auto& name : out_.files()) {
            if (name.rfind("Vorlik_Cap_", 0) == 0) return out_.slash() + name;
        }
        return "";
    }
    void removeCaptures() {
        std::error_code error;
        for (const auto& name : out_.files()) std::filesystem::remove(out_.slash() + name, error);
    }

    std::vector<std::unique_ptr<TempFolder>> homes_;
    TempFolder out_;
    Rect known_;
    double twipsPerPixel_ = 15;
};

// The window is laid out at the whole twips per pixel: its client area is the layout's
// twips divided by it, give or take the pixel that Qt's own scale rounds.
TEST_P(ScalingScenarios, TheWindowIsLaidOutAtTheWholeTwipsPerPixel) {
    for (const Scaling& scaling : kScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) continue;
        EXPECT_NEAR(client_.width, double(kClientWidthTwips) / scaling.twipsPerPixel, 1.0);
        EXPECT_NEAR(client_.height, double(kClientHeightTwips) / scaling.twipsPerPixel, 1.0);
    }
}

TEST_P(ScalingScenarios, OnceTakesTheWholeScreenInScreenPixels) {
    for (const Scaling& scaling : kScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) continue;
        expectWholeScreenOnce();
    }
}

TEST_P(ScalingScenarios, ARegionAndItsFrameSitOnScreenPixels) {
    for (const Scaling& scaling : kScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) continue;
        expectRegionUnderItsFrame();
    }
}

// Qt's own scale, asked for by the user, scales the window alone as well.
TEST_P(ScalingScenarios, QtsScaleVariablesLeaveCapturesInScreenPixels) {
    if (GetParam().name != "Linux") GTEST_SKIP() << "Qt's variables are the Linux program's";
    for (const Scaling& scaling : kQtScalings) {
        SCOPED_TRACE(traceOf(scaling));
        ASSERT_TRUE(startAt(scaling));
        EXPECT_NEAR(client_.width, double(kClientWidthTwips) / scaling.twipsPerPixel, 1.0);
        expectWholeScreenOnce();
        expectRegionUnderItsFrame();
    }
}

// With every caption showing: 连续抓取 ticked (its interval and "ms" appear) and a file named
// on the status line, after a repeated capture stopped by F11.
TEST_P(ScalingScenarios, EveryCaptionIsWholeInItsBox) {
    for (const Scaling& scaling : kCaptionScalings) {
        SCOPED_TRACE(traceOf(scaling));
        if (!startAt(scaling)) continue;
        removeCaptures();
        ControlPlace check = place::Check1;
        check.width /= 8;  // the box itself, not its caption
        clickAt(check);
        clickAt(place::Command2);
        ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
        ASSERT_TRUE(waitFor(kEventually, [&] { return !onlyCapture().empty(); }))
            << "no capture file";
        input_->key(XK_F11);
        ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
            << "F11 did not show the window";
        // Moved away, so that no pointer or hover colouring is over a caption.
        input_->move(client_.x + client_.width + 40, client_.y + client_.height + 40);
        Pixels shot;
        ASSERT_TRUE(waitForSettledScreen(*session_, client_, 5, shot))
            << "the window did not stop repainting";
        // Where the form shows its own colour: right of 保存到's caption, under the folder box.
        const unsigned background = shot.at(2, shot.height - 2);
        for (const CaptionBox& caption : kCaptions) {
            const Rect box{static_cast<int>(caption.place.left / twipsPerPixel_),
                           static_cast<int>(caption.place.top / twipsPerPixel_),
                           static_cast<int>(caption.place.width / twipsPerPixel_),
                           static_cast<int>(caption.place.height / twipsPerPixel_)};
            const int freeRight = static_cast<int>(std::lround(caption.freeRight / twipsPerPixel_));
            const std::string cut = cutEdge(shot, box, freeRight, caption, background);
            EXPECT_EQ(cut, "") << caption.name << "'s caption is cut at its box";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScalingScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
