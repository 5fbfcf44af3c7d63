// F9 and F11 through the keyboard hook: what is ours, what goes on, and what each one does.
#include "selection/hotkey_dispatch.h"
#include "selection_fixture.h"

namespace selection_test {
namespace {

using Hotkeys = SelectionFixture;

TEST_F(Hotkeys, OnlyF9AndF11WithoutModifiersAreOurs) {
    using selection::VkControl;
    using selection::VkMenu;
    using selection::VkShift;
    struct Case {
        std::uint32_t vk;
        std::set<int> held;
        bool ours;
    };
    // Any modifier makes the key someone else's. The codes 121 and 123 are the neighbours F10 and
    // F12, there to catch a range check in place of an exact match.
    const Case cases[] = {
        {F9, {}, true},
        {F11, {}, true},
        {F9, {VkShift}, false},
        {F9, {VkControl}, false},
        {F9, {VkMenu}, false},
        {F11, {VkShift}, false},
        {F11, {VkControl, VkMenu}, false},
        {121, {}, false},
        {123, {}, false},
        {'A', {}, false},
        {12, {}, false},
    };
    for (const Case& c : cases) {
        hooks.held = c.held;
        const std::size_t passedBefore = hooks.passedOn.size();
        EXPECT_EQ(hooks.keyDown(c.vk), c.ours) << c.vk << " with " << c.held.size();
        // A key is either consumed or passed on exactly once, so the count grows by 1 just for the
        // keys that are not ours.
        EXPECT_EQ(hooks.passedOn.size(), passedBefore + (c.ours ? 0 : 1)) << c.vk;
        // Undo what the key did, so each case starts alike.
        hooks.held = {};
        // Both hotkeys are toggles: a second F9 cancels the selection and a second F11 shows the
        // window again. The modifiers are cleared first, or the key would not be taken as a
        // hotkey.
        if (c.ours) hooks.keyDown(c.vk);
    }
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(window.form().visible());
}

TEST_F(Hotkeys, KeyTextIsTheMaskThenTheCode) {
    EXPECT_EQ(selection::keyText(120, 0), "0120");
    EXPECT_EQ(selection::keyText(120, 1), "1120");
    EXPECT_EQ(module.HandleHotkey(120, 0), 1);
    EXPECT_EQ(module.HandleHotkey(122, 0), 1);
    // The text here is "7120". Only the two texts with mask 0, "0120" and "0122", are hotkeys, and
    // 0 tells the hook procedure to pass the key on.
    EXPECT_EQ(module.HandleHotkey(120, 7), 0);
    // Mask 1 with code 20 gives "120", which is no hotkey text.
    EXPECT_EQ(module.HandleHotkey(20, 1), 0);
}

TEST_F(Hotkeys, ReleasesArePassedOnAndDoNothing) {
    EXPECT_FALSE(hooks.keyUp(F9));
    EXPECT_FALSE(hooks.keyUp(F11));
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(window.form().visible());
    EXPECT_EQ(hooks.passedOn.size(), 2u);
}

TEST_F(Hotkeys, F11HidesAndShowsInFrontAndStopsRepeatedCapture) {
    window.repeatTimer().setInterval(500);
    // The timer is set running first so that F11 has something to stop. It is started again before
    // the second press, since showing the window must stop it just as hiding does.
    window.repeatTimer().setTimerEnabled(true);
    fakes::FakePeer* peer = runtime.peerOf(window.form());
    ASSERT_NE(peer, nullptr);

    EXPECT_TRUE(hooks.keyDown(F11));
    EXPECT_FALSE(window.form().visible());
    EXPECT_FALSE(peer->shown);
    EXPECT_FALSE(window.repeatTimer().timerEnabled());
    EXPECT_EQ(runtime.runningTimers(), 0);
    EXPECT_TRUE(peer->topMostCalls.empty());

    window.repeatTimer().setTimerEnabled(true);
    EXPECT_TRUE(hooks.keyDown(F11));
    EXPECT_TRUE(window.form().visible());
    EXPECT_TRUE(peer->shown);
    // Topmost is switched on and off again, in this order: the window comes to the front but does
    // not stay above all others. Hiding makes no such call.
    EXPECT_EQ(peer->topMostCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(window.repeatTimer().timerEnabled());
    EXPECT_EQ(runtime.runningTimers(), 0);
}

TEST_F(Hotkeys, F9StartsASelectionAndASecondF9CancelsIt) {
    EXPECT_TRUE(hooks.keyDown(F9));
    EXPECT_TRUE(selecting());
    EXPECT_TRUE(mouseHooked());
    EXPECT_EQ(status(), Hint);
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Crosshair);
    // For the length of the selection the mouse is captured by the main window. Cancelling must
    // give it back, shown by the 0 below.
    EXPECT_EQ(hooks.captureWindow, window.form().hWnd());

    EXPECT_TRUE(hooks.keyDown(F9));
    EXPECT_FALSE(selecting());
    EXPECT_FALSE(mouseHooked());
    EXPECT_EQ(status(), Done);
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Default);
    EXPECT_EQ(hooks.captureWindow, 0);
    // Runs whatever was queued behind the hook procedure. Without this the check for files could
    // pass just because a write had not happened yet.
    settle();
    EXPECT_TRUE(files.files.empty());
    // Cancelling takes away the mouse hook alone. The keyboard hook has to stay, or the next F9
    // would go unheard.
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 1);
}

// Where the selection is drawn over a picture of the screen, an unreadable screen would
// otherwise leave the user with a hint and nothing to drag on.
TEST_F(Hotkeys, AnF9WhoseScreenCannotBeReadEndsAsAFailedCapture) {
    hooks.failCapture = true;
    EXPECT_TRUE(hooks.keyDown(F9));
    EXPECT_FALSE(selecting());
    EXPECT_FALSE(mouseHooked());
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Default);
    // The status names the file that would have been written, so the number 1 is used up although
    // no file exists.
    EXPECT_EQ(status(), "保存失败:Vorlik_Cap_1.bmp");

    // The next F9 selects as always; its file takes the next number, as after a failed copy.
    hooks.failCapture = false;
    select(0, 0, 4, 3);
    EXPECT_TRUE(written(2));
    EXPECT_FALSE(written(1));
    EXPECT_EQ(status(), Done);
}

TEST_F(Hotkeys, HeldF9AlternatesBetweenStartAndCancel) {
    std::vector<bool> modes;
    // A held key repeats its down event with no release between, and each one toggles the mode, so
    // four events end with no selection running.
    for (int repeat = 0; repeat < 4; ++repeat) {
        EXPECT_TRUE(hooks.keyDown(F9));
        modes.push_back(selecting());
    }
    EXPECT_EQ(modes, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(hooks.keyUp(F9));
}

TEST_F(Hotkeys, F11DuringASelectionLeavesItRunning) {
    hooks.keyDown(F9);
    press(10, 10);
    moveTo(20, 20);
    hooks.keyDown(F11);
    EXPECT_FALSE(window.form().visible());
    EXPECT_TRUE(selecting());
    EXPECT_TRUE(mouseHooked());
    moveTo(30, 30);
    // The move after F11 still counts: from the press at 10,10 to 30,30 the rectangle is 20 wide
    // and 20 high.
    EXPECT_EQ(rect(), (Rect{10, 10, 20, 20}));
}

TEST_F(Hotkeys, CapClickActsAsF9AndLostFocusOnlyResetsThePointer) {
    module.CapClick();
    EXPECT_TRUE(selecting());
    // Losing the focus puts back the pointer shape only. Mode, mouse hook and mouse capture stay,
    // so the drag can still be made.
    module.CapLostFocus();
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Default);
    EXPECT_TRUE(selecting());
    EXPECT_TRUE(mouseHooked());
    EXPECT_EQ(hooks.captureWindow, window.form().hWnd());
    module.CapClick();
    EXPECT_FALSE(selecting());
    EXPECT_EQ(status(), Done);
}

TEST_F(Hotkeys, WithoutAMouseHookTheModeIsEnteredAndF9LeavesIt) {
    // Set after the fixture has installed the keyboard hook, so F9 still arrives and only the
    // mouse hook fails.
    hooks.failSetHook = true;
    EXPECT_TRUE(hooks.keyDown(F9));
    EXPECT_TRUE(selecting());
    EXPECT_EQ(status(), Hint);
    EXPECT_EQ(module.hookModule().MouseHookHandle(), 0);
    EXPECT_TRUE(hooks.keyDown(F9));
    EXPECT_FALSE(selecting());
    EXPECT_EQ(status(), Done);
}

TEST_F(Hotkeys, RemovingTheKeyboardHookSilencesTheKeys) {
    module.RemoveKeyboardHook();
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 0);
    // No value at all, rather than a refusal, shows that no hook saw the key.
    EXPECT_FALSE(hooks.sendKey(0x100, F9).has_value());
    module.InstallKeyboardHook();
    module.InstallKeyboardHook();
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 1);
    EXPECT_TRUE(hooks.keyDown(F9));
}

}  // namespace
}  // namespace selection_test

namespace selection_test {
namespace {

TEST_F(Hotkeys, TheStatusLineTellsWhichKeysAnotherProgramHoldsAndWhenTheyAreFree) {
    struct Step {
        std::vector<std::int32_t> held;
        std::string expected;
    };
    // The steps build on each other and must keep this order. F11 is freed in the third step,
    // while F9 is still held, so the last message speaks of F9 alone.
    const Step steps[] = {
        {{F11}, "热键F11已被其他程序占用!"},
        {{F9, F11}, "热键F9和F11已被其他程序占用!"},
        {{F9}, "热键F9已被其他程序占用!"},
        {{}, "热键F9已可用."},
    };
    for (const Step& step : steps) {
        hooks.holdElsewhere(step.held);
        EXPECT_EQ(status(), step.expected) << step.held.size() << " keys held";
    }
}

TEST_F(Hotkeys, FreedKeysLeaveANewerStatusAlone) {
    hooks.holdElsewhere({F11});
    // Starting and cancelling a selection replaces the message about the held key. When the key is
    // freed, the newer text must not be overwritten.
    hooks.keyDown(F9);
    hooks.keyDown(F9);
    ASSERT_EQ(status(), "已完成.");
    hooks.holdElsewhere({});
    EXPECT_EQ(status(), "已完成.");
}

TEST_F(Hotkeys, KeysHeldAtStartAreToldWhenTheHookIsInstalled) {
    // Sets the field directly instead of calling holdElsewhere, so the status can only come from
    // the install that follows.
    hooks.heldElsewhere = {F9};
    module.InstallKeyboardHook();
    EXPECT_EQ(status(), "热键F9已被其他程序占用!");
}

}  // namespace
}  // namespace selection_test
