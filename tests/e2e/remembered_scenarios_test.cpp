// The remembered settings, the stored front-buffer source and the About box, against every
// driver of the program: real input, checked on the stored values, the files written and
// the windows on the screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "e2e/bmp_file.h"
#include "e2e/driver_scenario.h"
#include "e2e/grab_under_test.h"
#include "e2e/known_pixels.h"
#include "e2e/scenario_support.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAboutTitle = "关于 grab --By Hemrit";
namespace place {
inline constexpr ControlPlace Label3{60 + 3390, 1230 + 240, 195, 255};
}  // namespace place

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

class RememberedScenarios : public DriverScenario<RememberedScenarios> {
  protected:
    void SetUp() override {
        // The Linux program has these in its own scenarios, with its dialogs besides.
        if (GetParam().name == "Linux")
            GTEST_SKIP() << "in SettingsDialogScenarios and AboutScenarios";
        input_ = std::make_unique<XInput>(session_->display());
        grab_ = GetParam().create();
    }

    void startGrab() {
        grab_->start(*session_, home_.path());
        client_ = main().client;
    }
    void closeGrab() {
        grab_->requestClose(kMainTitle);
        ASSERT_EQ(grab_->waitForExit(10), 0) << "grab did not end cleanly when its window closed";
    }
    std::optional<std::string> stored(const std::string& key) const {
        return grab_->storedSetting("Form1", key);
    }
    static std::string capture(const TempFolder& folder, int number) {
        return folder.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
};

TEST_P(RememberedScenarios, EveryChangedSettingIsStoredAndRulesTheNextRun) {
    const auto pixels = grab_->showKnownPixels(*session_, Rect{40, 60, 400, 300});
    startGrab();
    TempFolder out;
    const std::string folder = grab_->folderText(out.slash());
    enterText(::e2e::place::P, folder);
    click(::e2e::place::Check1, true);
    enterText(::e2e::place::Text1, "1000");
    click(::e2e::place::Op1, true);
    closeGrab();
    EXPECT_EQ(stored("P"), folder);
    EXPECT_EQ(stored("Check1"), "1");
    EXPECT_EQ(stored("Text1"), "1000");
    EXPECT_EQ(stored("Op1"), "True");
    EXPECT_EQ(stored("Op0"), "False");

    // The next run shows them: the start button captures repeatedly at the stored interval,
    // into the stored folder, from the active window.
    startGrab();
    click(::e2e::place::Command2);
    ASSERT_TRUE(waitFor(1.5, [&] { return !mainShown(); })) << "the main window stayed";
    grab_->activate(KnownPixelsWindow::kTitle);
    ASSERT_TRUE(waitFor(6, [&] { return exists(capture(out, 1)); })) << "no first capture";
    const auto first = Clock::now();
    ASSERT_TRUE(waitFor(3, [&] { return exists(capture(out, 2)); })) << "no second capture";
    const double gap = std::chrono::duration<double>(Clock::now() - first).count();
    EXPECT_GT(gap, 0.8) << "not the stored interval of 1000 ms";
    EXPECT_LT(gap, 1.6) << "not the stored interval of 1000 ms";
    input_->key(XK_F11);
    ASSERT_TRUE(waitFor(3, [&] { return mainShown(); })) << "F11 did not show the window";
    const auto known = grab_->window(KnownPixelsWindow::kTitle);
    ASSERT_TRUE(known);
    EXPECT_EQ(readBmp(capture(out, 2)).width, known->frame.width) << "not the active window";
    closeGrab();
    EXPECT_EQ(stored("P"), folder);
    EXPECT_EQ(stored("Check1"), "1");
    EXPECT_EQ(stored("Text1"), "1000");
    EXPECT_EQ(stored("Op1"), "True");
}

// The whole display through the front buffer. Wine's d3d8 reads the front buffer of the
// device's own swap chain, not the desktop: under Wine the copy succeeds and is black, and
// the program cannot tell it from a black screen. Anything else, a missing or cut file, a
// wrong name or a picture that is neither, fails.
TEST_P(RememberedScenarios, StoredFrontBufferSourceSavesTheWholeDisplay) {
    TempFolder out;
    grab_->storeSettings(
        home_.path(), "Form1",
        {{"P", grab_->folderText(out.slash())}, {"Op3", "True"}, {"Op0", "False"}});
    startGrab();
    click(::e2e::place::Command2);
    ASSERT_TRUE(waitFor(1.5, [&] { return !mainShown(); })) << "the main window stayed";
    sleepMs(600);
    const Pixels screen = session_->readScreen({0, 0, XSession::kWidth, XSession::kHeight});
    const std::string file = capture(out, 1);
    ASSERT_TRUE(waitFor(6, [&] { return exists(file); })) << "no capture file";
    ASSERT_TRUE(waitFor(3, [&] { return mainShown(); })) << "the main window did not come back";
    sleepMs(300);
    if (const auto status = grab_->statusText()) {
        EXPECT_EQ(*status, "已保存到:Vorlik_Cap_1.bmp");
    }
    const Pixels picture = readBmp(file);
    ASSERT_EQ(picture.width, screen.width);
    ASSERT_EQ(picture.height, screen.height);
    std::size_t differing = 0, black = 0;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        differing += picture.rgb[i] != screen.rgb[i];
        black += picture.rgb[i] == 0;
    }
    const bool wineBlack = GetParam().name == "Wine" && black == picture.rgb.size();
    if (wineBlack) std::cout << "Wine's front buffer read back black\n";
    EXPECT_TRUE(differing == 0 || wineBlack)
        << differing << " pixels differ from the screen, " << black << " are black";
    EXPECT_EQ(out.files(), std::vector<std::string>{"Vorlik_Cap_1.bmp"});
    closeGrab();
    EXPECT_EQ(stored("Op3"), "True");
    EXPECT_EQ(stored("Op0"), "False");
}

TEST_P(RememberedScenarios, DotsOpenTheAboutBoxModallyAndEscClosesIt) {
    startGrab();
    for (const auto& modifiers :
         std::vector<std::vector<KeySym>>{{}, {XK_Shift_L}, {XK_Control_L}}) {
        SCOPED_TRACE(modifiers.empty() ? "Esc" : "Esc with a modifier");
        click(place::Label3);
        ASSERT_TRUE(waitFor(5, [&] {
            const auto about = grab_->window(kAboutTitle);
            return about && about->shown && about->active;
        })) << "no About box";
        sleepMs(300);
        if (const auto texts = grab_->controlTexts(kAboutTitle)) {
            for (const char* text : {"grab", "Ver: 1.0.15"}) {
                EXPECT_NE(std::find(texts->begin(), texts->end(), text), texts->end())
                    << "no " << text << " in the box";
            }
        }

        // Modal: a click on the main window's check box changes nothing there.
        click(::e2e::place::Check1, true);
        sleepMs(200);
        const auto about = grab_->window(kAboutTitle);
        ASSERT_TRUE(about);
        EXPECT_TRUE(about->shown);
        EXPECT_TRUE(about->active);

        for (KeySym modifier : modifiers) input_->key(XK_Escape, {modifier});
        if (modifiers.empty()) input_->key(XK_Escape);
        EXPECT_TRUE(waitFor(3, [&] {
            const auto gone = grab_->window(kAboutTitle);
            return !gone || !gone->shown;
        })) << "Esc did not close the box";
        EXPECT_TRUE(waitFor(3, [&] { return main().active; }))
            << "the main window did not get the focus back";
        EXPECT_TRUE(grab_->running());
    }
    // The click while the box was open did not tick the box; this one does.
    click(::e2e::place::Check1, true);
    closeGrab();
    EXPECT_EQ(stored("Check1"), "1");
}

INSTANTIATE_TEST_SUITE_P(Drivers, RememberedScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
