// Actions that later starts ask of the running copy, and the one a start asks of itself.
#include <gtest/gtest.h>

#include "selection/selection_tracker.h"
#include "unit/app_fixture.h"

namespace app_test {
namespace {

using Actions = AppFixture;

TEST_F(Actions, ShowBringsAHiddenWindowBackAndStopsRepeatedCapture) {
    app::Form1& f = start();
    // A ticked box makes the start button begin repeated capture, which hides the window and
    // leaves the timer running, the state that Show has to undo.
    f.Check1().setValue(1);
    f.Command2().userClick();
    ASSERT_FALSE(shown());
    ASSERT_TRUE(f.Ti().timerEnabled());

    f.perform(app::Action::Show);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(f.Ti().timerEnabled());
    // On top and off again: the window comes to the front without staying above the others.
    EXPECT_EQ(runtime.peerOf(f)->topMostCalls, (std::vector<bool>{true, false}));
}

TEST_F(Actions, ShowRaisesAShownWindowAndLeavesItShown) {
    app::Form1& f = start();
    f.perform(app::Action::Show);
    EXPECT_TRUE(shown());
    // The same pair of calls is expected for a window already in view, where the raise is the only
    // visible effect.
    EXPECT_EQ(runtime.peerOf(f)->topMostCalls, (std::vector<bool>{true, false}));
}

TEST_F(Actions, RegionToggleAndOnceDoWhatF9F11AndTheStartButtonDo) {
    app::Form1& f = start();
    f.perform(app::Action::Region);
    EXPECT_EQ(f.Lab().caption(), "F9或右键取消.Shift选正方形.Ctrl移动选区.");
    // Region works as a switch: the first call starts the selection and shows its hint, the second
    // ends it.
    f.perform(app::Action::Region);
    EXPECT_EQ(f.Lab().caption(), "已完成.");

    f.perform(app::Action::Toggle);
    EXPECT_FALSE(shown());
    f.perform(app::Action::Toggle);
    EXPECT_TRUE(shown());

    f.perform(app::Action::Once);
    EXPECT_FALSE(shown());
    // Once captures after the 2000 ms wait, so the window stays hidden until the clock has been
    // moved that far.
    runtime.advance(2000);
    EXPECT_TRUE(captured(1));
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_1.bmp");
}

// A starting copy shows its window anyway, so Toggle must not hide it again as it would in a
// running copy. Region leaves the window shown with the selection begun. Once ends hidden, because
// the clock is not moved and its capture is still to come.
TEST_F(Actions, AtStartShowAndToggleAreTheStartItself) {
    struct Case {
        app::Action action;
        bool shownAfter;
        bool selecting;
    };
    const Case cases[] = {
        {app::Action::Show, true, false},
        {app::Action::Toggle, true, false},
        {app::Action::Region, true, true},
        {app::Action::Once, false, false},
    };
    for (const Case& c : cases) {
        app::Form1& f = start();
        f.performAtStart(c.action);
        EXPECT_EQ(shown(), c.shownAfter) << app::actionName(c.action);
        EXPECT_EQ(f.Lab().caption() == "F9或右键取消.Shift选正方形.Ctrl移动选区.", c.selecting)
            << app::actionName(c.action);
        // Destroys this case's form, so the next start() does not meet a selection or a waiting
        // capture left from it.
        form.reset();
    }
}

}  // namespace
}  // namespace app_test
