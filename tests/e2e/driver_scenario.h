// The fixture the driver-parameterised suites share: one X session per suite, the program
// under test, and clicks and typing at the places of the main window's controls.
#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>

#include "e2e/grab_under_test.h"
#include "e2e/scenario_support.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

namespace e2e {

// Suite is the deriving fixture, so that each suite has a session of its own.
template <class Suite>
class DriverScenario : public ::testing::TestWithParam<Driver> {
  protected:
    static void SetUpTestSuite() { session_ = new XSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void TearDown() override {
        if (grab_) grab_->stop();
    }

    void click(const ControlPlace& control, bool nearLeft = false) {
        int x = 0, y = 0;
        pointOf(client_, control, nearLeft, x, y);
        input_->click(x, y);
    }
    // Clicks an unticked check box or option button, and waits until the program holds it
    // ticked where the driver tells: input and queries reach the program by different ways,
    // and a loaded machine may answer a query before the click is handled.
    void tick(const ControlPlace& control) {
        int x = 0, y = 0;
        pointOf(client_, control, true, x, y);
        input_->click(x, y);
        const bool ticked = waitFor(10, [&] { return grab_->tickedAt(x, y).value_or(true); });
        EXPECT_TRUE(ticked) << "the click did not tick the control";
    }
    void enterText(const ControlPlace& control, const std::string& text) {
        click(control);
        input_->key(XK_a, {XK_Control_L});
        input_->type(text);
    }
    WindowState main() { return grab_->window(kMainTitle).value_or(WindowState{}); }
    bool mainShown() { return main().shown; }

    // The known pixels window shown away from the main window, which sits in the middle of
    // the screen; then the program started, its main window on the screen with the focus,
    // and with readTexts its texts told by every driver.
    void startWithKnownPixels(bool readTexts = false) {
        input_ = std::make_unique<XInput>(session_->display());
        grab_ = GetParam().create();
        if (readTexts) grab_->readTextsFromOutside();
        pixels_ = grab_->showKnownPixels(*session_, kKnownPixels);
        grab_->start(*session_, home_.path());
        client_ = main().client;
    }

    static constexpr Rect kKnownPixels{40, 60, 400, 300};
    static inline XSession* session_ = nullptr;
    TempFolder home_;
    std::unique_ptr<XInput> input_;
    std::unique_ptr<GrabUnderTest> grab_;
    Rect client_;
    // The known pixels window while it is shown.
    std::shared_ptr<void> pixels_;
};

}  // namespace e2e
