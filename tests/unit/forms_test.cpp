// The classic event semantics of the forms model, on the fake runtime.
#include <gtest/gtest.h>

#include "fakes/fake_runtime.h"
#include "forms/check_box.h"
#include "forms/failure.h"
#include "forms/frame.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "forms/timer.h"

namespace {

// Drives controls, a timer and a form on a fake runtime and checks which events they raise, which
// values they refuse and what state is left. Handlers append to one shared list, so a test can
// compare both the number and the order of events. Calls such as setValue stand for program code,
// while userClick and userLostFocus stand for the user. Time moves only when a test advances the
// runtime.
struct FormsTest : ::testing::Test {
    // Declared before the form, which is built on it, and so destroyed after it.
    fakes::FakeRuntime runtime;
    forms::Form form{runtime, "Form1"};
    std::vector<std::string> events;

    // The handler keeps a reference to the control, so the control must outlive it. Array elements
    // share a name and look alike in the list.
    void record(forms::Control& control) {
        control.onClick = [this, &control] { events.push_back("Click " + control.name()); };
    }
};

// A new box is at 0, so of the four calls only the steps 0 to 1 and 1 to 2 raise Click. A refused
// value throws and leaves the old one in place.
TEST_F(FormsTest, CheckBoxRaisesClickOnlyWhenTheValueChanges) {
    auto& box = form.add<forms::CheckBox>("Check1");
    record(box);
    box.setValue(0);
    box.setValue(1);
    box.setValue(1);
    box.setValue(2);
    EXPECT_EQ(events, (std::vector<std::string>{"Click Check1", "Click Check1"}));
    EXPECT_THROW(box.setValue(3), forms::Failure);
    EXPECT_EQ(box.value(), 2);
}

TEST_F(FormsTest, CheckBoxTextConversion) {
    struct Case {
        const char* text;
        bool taken;
        int value;
    };
    // Blanks around a number are accepted, but words, an empty text and numbers outside 0 to 2 are
    // not.
    const Case cases[] = {{"1", true, 1}, {" 2 ", true, 2}, {"0", true, 0}, {"True", false, 1},
                          {"3", false, 1}, {"", false, 1}, {"-1", false, 1}};
    for (const Case& c : cases) {
        auto& box = form.add<forms::CheckBox>(std::string("C") + c.text);
        // Starting from 1 shows that a refused text changes nothing.
        box.setValue(1);
        if (c.taken) {
            EXPECT_NO_THROW(box.setValueText(c.text)) << c.text;
        } else {
            EXPECT_THROW(box.setValueText(c.text), forms::Failure) << c.text;
        }
        EXPECT_EQ(box.value(), c.value) << c.text;
    }
}

TEST_F(FormsTest, UserClickTogglesACheckBox) {
    auto& box = form.add<forms::CheckBox>("Check1");
    box.userClick();
    EXPECT_EQ(box.value(), 1);
    box.userClick();
    EXPECT_EQ(box.value(), 0);
    // A click on the third state, 2, clears the box and does not move on to 1.
    box.setValue(2);
    box.userClick();
    EXPECT_EQ(box.value(), 0);
}

// The group is the container: a and b sit in the frame, the other button on the form itself.
// Setting b clears a without a Click from a, so the two events are one from each button being
// selected.
TEST_F(FormsTest, OptionButtonClearsItsGroupOnly) {
    auto& frame = form.add<forms::Frame>("Frame1");
    auto& a = form.add<forms::OptionButton>("Op", &frame, 0);
    auto& b = form.add<forms::OptionButton>("Op", &frame, 1);
    auto& elsewhere = form.add<forms::OptionButton>("Other");
    record(a);
    record(b);
    elsewhere.setValue(true);
    a.setValue(true);
    b.setValue(true);
    EXPECT_FALSE(a.value());
    EXPECT_TRUE(b.value());
    EXPECT_TRUE(elsewhere.value());
    EXPECT_EQ(events, (std::vector<std::string>{"Click Op", "Click Op"}));
    b.setValue(false);
    EXPECT_EQ(events.size(), 2u) << "deselecting raises no Click";
}

TEST_F(FormsTest, OptionButtonTextConversion) {
    struct Case {
        const char* text;
        bool taken;
        bool value;
    };
    // True and False are read in any case, and a number counts as True unless it is zero. A
    // refused text leaves the new button at False.
    const Case cases[] = {{"True", true, true},   {"tRUE", true, true}, {"FALSE", true, false},
                          {"0", true, false},     {"-1", true, true},   {"2.5", true, true},
                          {"yes", false, false},  {"", false, false}};
    for (const Case& c : cases) {
        auto& button = form.add<forms::OptionButton>(std::string("O") + c.text);
        if (c.taken) {
            EXPECT_NO_THROW(button.setValueText(c.text)) << c.text;
        } else {
            EXPECT_THROW(button.setValueText(c.text), forms::Failure) << c.text;
        }
        EXPECT_EQ(button.value(), c.value) << c.text;
    }
}

// Only the user's leaving the box raises the event, so code can fill in text without setting off
// its handler.
TEST_F(FormsTest, SettingTextRaisesNoLostFocus) {
    auto& box = form.add<forms::TextBox>("P");
    box.onLostFocus = [this] { events.push_back("LostFocus"); };
    box.setText("abc");
    EXPECT_TRUE(events.empty());
    box.userLostFocus();
    EXPECT_EQ(events.size(), 1u);
}

// Loading alone is not enough: setFocus throws until the form is shown.
TEST_F(FormsTest, FocusNeedsAShownForm) {
    auto& box = form.add<forms::TextBox>("Text1");
    form.load();
    EXPECT_THROW(box.setFocus(), forms::Failure);
    form.show();
    EXPECT_NO_THROW(box.setFocus());
    EXPECT_EQ(runtime.peerOf(form)->focused, &box);
}

TEST_F(FormsTest, SelectionCountsCharactersNotBytes) {
    auto& box = form.add<forms::TextBox>("Text1");
    // Two Chinese characters and three digits make a length of 5, while the same text takes 9
    // bytes in UTF-8.
    box.setText("间隔200");
    box.setSelStart(0);
    box.setSelLength(box.textLength());
    EXPECT_EQ(box.selLength(), 5);
}

TEST_F(FormsTest, TimerRefusesIntervalsOutsideItsRangeAndNeverTicksAtZero) {
    auto& timer = form.add<forms::Timer>("Ti");
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    timer.setInterval(100);
    // Cut to 16 bits 65536 would become 0, and so would 1 << 40 cut to 32. The check has to see
    // the full value, and the old interval of 100 stays.
    for (std::int64_t bad : {-1LL, 65536LL, 1LL << 40}) {
        EXPECT_THROW(timer.setInterval(bad), forms::Failure) << bad;
        EXPECT_EQ(timer.interval(), 100);
    }
    timer.setTimerEnabled(true);
    // Ticks fall at 100, 200 and 300; the remaining 50 are too short for a fourth.
    runtime.advance(350);
    EXPECT_EQ(ticks, 3);
    // Zero silences the timer without disabling it, so setting a new interval below is enough to
    // make it tick again.
    timer.setInterval(0);
    runtime.advance(1000);
    EXPECT_EQ(ticks, 3);
    // The largest interval accepted; advancing by exactly that much gives one tick.
    timer.setInterval(65535);
    runtime.advance(65535);
    EXPECT_EQ(ticks, 4);
    timer.setTimerEnabled(false);
    EXPECT_EQ(runtime.runningTimers(), 0);
}

// Setting box raises its Click inside the button's own handler. The failure is caught around the
// inner handler and its text recorded by the runtime, so setValue returns normally and "after" is
// still reached.
TEST_F(FormsTest, AFailureEndsOnlyTheHandlerItEscapes) {
    auto& box = form.add<forms::CheckBox>("ChOp");
    box.onClick = [] { throw forms::Failure("disk full"); };
    auto& button = form.add<forms::CheckBox>("Check1");
    button.onClick = [&] {
        events.push_back("before");
        box.setValue(1);
        events.push_back("after");
    };
    button.userClick();
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(runtime.failures, (std::vector<std::string>{"disk full"}));
}

// Showing an unloaded form loads it first. The window handle must exist by the time onLoad runs,
// because the handler reads it there.
TEST_F(FormsTest, LoadCreatesThePeerBeforeTheLoadEvent) {
    forms::NativeHandle seen = 0;
    form.onLoad = [&] { seen = form.hWnd(); };
    form.show();
    EXPECT_NE(seen, 0);
    EXPECT_TRUE(runtime.peerOf(form)->shown);
    form.onUnload = [&] { events.push_back("Unload"); };
    form.unload();
    // Unloading destroys the peer, so it must not be used through a pointer kept from before.
    EXPECT_EQ(runtime.peerOf(form), nullptr);
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(events, (std::vector<std::string>{"Unload"}));
}

}  // namespace
