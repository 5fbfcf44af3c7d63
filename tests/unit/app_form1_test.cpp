// The main window's start-up, capture source, shut-down and the opening of the About box.
#include <gtest/gtest.h>

#include "unit/app_fixture.h"

namespace app_test {
namespace {

using Form1Test = AppFixture;

TEST_F(Form1Test, FirstStartWithNothingStoredShowsTheDesignValues) {
    app::Form1& f = start();
    // The fixture makes its temporary folder the program folder, and that folder can be written
    // to, so it becomes the default with a slash added.
    EXPECT_EQ(f.P().text(), folderText());
    EXPECT_TRUE(f.Op(0).value());
    EXPECT_EQ(f.engine().CaptureMode, 0);
    EXPECT_EQ(f.engine().CaptureCount, 0);
    EXPECT_EQ(f.Check1().value(), 0);
    EXPECT_EQ(f.Check1().caption(), "连续抓取(&A)");
    EXPECT_EQ(f.Text1().text(), "200");
    EXPECT_FALSE(f.Text1().visible());
    EXPECT_FALSE(f.L().visible());
    EXPECT_EQ(f.ChOp().value(), 1);
    EXPECT_EQ(f.viewerPath(), "mspaint.exe");
    EXPECT_EQ(f.ChOp().tag(), "");
    EXPECT_EQ(f.Lab().caption(), "");
    EXPECT_FALSE(f.Ti().timerEnabled());
    EXPECT_EQ(f.Ti().interval(), 100);
    EXPECT_FALSE(f.Op(2).enabled());
    EXPECT_FALSE(f.Op(3).enabled());
    // The keyboard hook is in place from the start, before any selection, because the hotkeys
    // depend on it.
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 1);
    EXPECT_TRUE(pickers.fileRequests.empty());
    EXPECT_TRUE(runtime.failures.empty());
}

TEST_F(Form1Test, AnInstalledProgramSavesIntoThePicturesFolderInstead) {
    // A program folder that cannot be written to is what sends the default to the pictures folder.
    runtime.readOnlyFolders.insert(dir.string());
    runtime.pictures = "/home/user/Pictures";
    EXPECT_EQ(start().P().text(), "/home/user/Pictures/");
}

TEST_F(Form1Test, AStoredFolderWinsOverTheDefault) {
    // With the program folder read-only, the default would be the pictures folder. The stored text
    // still comes first.
    runtime.readOnlyFolders.insert(dir.string());
    stored("P", "/srv/shots/");
    EXPECT_EQ(start().P().text(), "/srv/shots/");
}

TEST_F(Form1Test, WindowIsAFixedCentredWindowWithTheAppIcon) {
    app::Form1& f = start();
    // The space at the end is part of the caption.
    EXPECT_EQ(f.caption(), "Hemrit的抓屏器 ");
    EXPECT_EQ(f.width(), 3855);
    EXPECT_EQ(f.height(), 2850);
    EXPECT_EQ(f.borderStyle(), forms::BorderStyle::FixedSingle);
    EXPECT_TRUE(f.minButton());
    EXPECT_FALSE(f.maxButton());
    EXPECT_EQ(f.startUpPosition(), forms::StartUpPosition::CenterScreen);
    EXPECT_EQ(f.icon(), runtime.appIcon());
    EXPECT_TRUE(f.Cap().isDefault());
    EXPECT_TRUE(f.ChOp().acceptsDrops());
}

TEST_F(Form1Test, TabOrderStartsAtTheFolderField) {
    app::Form1& f = start();
    // The position in this list is the expected tab index: P is 0, Op(0) is 11 and Label1 is 18.
    const std::vector<forms::Control*> order = {
        &f.P(),      &f.Command3(), &f.Frame2(), &f.TS(),     &f.ChOp(),  &f.Cap(), &f.Frame1(),
        &f.Check1(), &f.Text1(),    &f.L(),      &f.Label3(), &f.Op(0),   &f.Op(1), &f.Op(2),
        &f.Op(3),    &f.Command2(), &f.Label2(), &f.Lab(),    &f.Label1()};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i]->tabIndex(), static_cast<int>(i)) << order[i]->name();
    }
}

// Reading the stored option values has to set the engine's mode as well as the button. The rows
// also show that "true" is accepted in lower case, that "-1" counts as true, and that a lone Op1
// displaces the default Op(0).
TEST_F(Form1Test, StoredSourceTakesEffectWithoutAClick) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        int mode;
        int selected;
    };
    const Case cases[] = {
        {{{"Op0", "False"}, {"Op1", "True"}}, 1, 1},
        {{{"Op1", "true"}}, 1, 1},
        {{{"Op3", "True"}, {"Op0", "False"}}, 3, 3},
        // Op(0) comes after Op(3) in the walk and wins.
        {{{"Op3", "True"}, {"Op0", "True"}}, 0, 0},
        {{{"Op2", "-1"}}, 2, 2},
    };
    for (const Case& c : cases) {
        // The store belongs to the fixture and outlives the window, so it is emptied to keep one
        // row's entries out of the next.
        store.entries.clear();
        for (const auto& [key, text] : c.entries) stored(key, text);
        app::Form1& f = start();
        EXPECT_EQ(f.engine().CaptureMode, c.mode) << c.entries.front().first;
        EXPECT_TRUE(f.Op(c.selected).value()) << c.entries.front().first;
        // Drops this window before the next start() builds another, so that the two do not
        // overlap.
        form.reset();
    }
}

TEST_F(Form1Test, ClickingASourceSetsTheCaptureMode) {
    app::Form1& f = start();
    f.Op(1).userClick();
    EXPECT_EQ(f.engine().CaptureMode, 1);
    f.Op(0).userClick();
    EXPECT_EQ(f.engine().CaptureMode, 0);
    // The options form one group, so choosing Op(0) clears Op(1).
    EXPECT_FALSE(f.Op(1).value());
    // Op(3) is disabled here, so the click changes nothing and the mode stays 0. A stored value
    // can still select it, as the mode 3 row of the stored source test shows.
    f.Op(3).userClick();
    EXPECT_EQ(f.engine().CaptureMode, 0);
}

TEST_F(Form1Test, StoredValuesReplaceTheDefaults) {
    stored("P", "/srv/pictures");
    stored("Text1", "1000");
    stored("Check1", "1");
    app::Form1& f = start();
    // A stored folder is used as stored until the field loses the focus.
    EXPECT_EQ(f.P().text(), "/srv/pictures");
    EXPECT_EQ(f.Text1().text(), "1000");
    EXPECT_EQ(f.Check1().value(), 1);
    // A stored "1" has the same effect as ticking the box: the interval field appears and the
    // caption changes.
    EXPECT_TRUE(f.Text1().visible());
    EXPECT_EQ(f.Check1().caption(), "自动抓取(&A)  间隔时间:");
    EXPECT_TRUE(runtime.failures.empty());
}

TEST_F(Form1Test, ShutDownStoresTheControlsInWalkOrderAndRemovesTheHook) {
    app::Form1& f = start();
    f.Op(1).userClick();
    f.Check1().userClick();
    f.Text1().userEdit("750");
    f.unload();
    // The order is part of the check. Op3 is visited well before Op0, which is why Op(0) wins when
    // both are stored as true.
    EXPECT_EQ(store.written, (std::vector<std::string>{"P", "ChOp", "Op3", "Check1", "Text1", "Op0",
                                                       "Op1", "Op2"}));
    EXPECT_EQ(store.entry(kApplication, "Form1", "P"), folderText());
    EXPECT_EQ(store.entry(kApplication, "Form1", "Op1"), "True");
    EXPECT_EQ(store.entry(kApplication, "Form1", "Op0"), "False");
    EXPECT_EQ(store.entry(kApplication, "Form1", "Check1"), "1");
    EXPECT_EQ(store.entry(kApplication, "Form1", "Text1"), "750");
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 0);
    EXPECT_FALSE(f.Ti().timerEnabled());
}

TEST_F(Form1Test, ARestartBringsTheSettingsBack) {
    app::Form1& first = start();
    first.Op(1).userClick();
    // Clearing ChOp empties the viewer path and parks the old one in the tag, so that it is not
    // lost.
    first.ChOp().userClick();
    first.P().userEdit("/srv/shots/");
    first.unload();
    // The first window is destroyed, but the store lives in the fixture and carries the settings
    // to the second.
    form.reset();
    app::Form1& second = start();
    EXPECT_EQ(second.engine().CaptureMode, 1);
    EXPECT_EQ(second.P().text(), "/srv/shots/");
    EXPECT_EQ(second.ChOp().value(), 0);
    // The stored 0 has to bring back the whole cleared state, with the path empty and mspaint.exe
    // in the tag, and not just the box.
    EXPECT_EQ(second.viewerPath(), "");
    EXPECT_EQ(second.ChOp().tag(), "mspaint.exe");
}

TEST_F(Form1Test, AStoreThatCannotBeWrittenLosesTheSettingsOnly) {
    app::Form1& f = start();
    // Two writes succeed, P and ChOp, and the third, for Op3, fails. The shut-down must still go
    // on to remove the hook and unload the window.
    store.writesBeforeFailure = 2;
    f.unload();
    EXPECT_EQ(store.written, (std::vector<std::string>{"P", "ChOp"}));
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 0);
    EXPECT_FALSE(f.loaded());
}

TEST_F(Form1Test, NoHotkeysAfterTheWindowIsClosed) {
    app::Form1& f = start();
    // The result tells whether the key was taken. F11 is a hotkey while the window is open and
    // passes through once it is closed.
    EXPECT_TRUE(hooks.keyDown(kF11));
    f.unload();
    EXPECT_FALSE(hooks.keyDown(kF11));
}

TEST_F(Form1Test, TheFrontBufferIsOpenedOnTheWindowAndReleasedAtShutDown) {
    // Must be set before start(), because the device is opened while the window loads.
    frontBuffer.available = true;
    app::Form1& f = start();
    EXPECT_TRUE(f.d3dCapture().hasDevice());
    EXPECT_EQ(frontBuffer.deviceWindow, f.hWnd());
    f.unload();
    EXPECT_FALSE(f.d3dCapture().hasDevice());
    // An expired pointer proves that no reference to the device is left anywhere, which
    // hasDevice() alone would not show.
    EXPECT_TRUE(frontBuffer.liveDevice.expired());
}

TEST_F(Form1Test, WithoutAFrontBufferTheWindowComesUpAsUsual) {
    app::Form1& f = start();
    EXPECT_FALSE(f.d3dCapture().hasDevice());
    EXPECT_TRUE(shown());
    // The fake throws when asked for a front buffer. The start-up has to absorb that without
    // reporting a failure to the user.
    EXPECT_TRUE(runtime.failures.empty());
}

TEST_F(Form1Test, StartButtonEntersTheSelectionAndClosingEndsIt) {
    app::Form1& f = start();
    f.Cap().userClick();
    EXPECT_EQ(hooks.installed(selection::HookType::Mouse), 1);
    EXPECT_EQ(hooks.captureWindow, f.hWnd());
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Crosshair);
    // Closing in the middle of a selection has to undo all of its effects: both hooks, the mouse
    // capture and the crosshair.
    f.unload();
    EXPECT_EQ(hooks.installed(selection::HookType::Mouse), 0);
    EXPECT_EQ(hooks.installed(selection::HookType::Keyboard), 0);
    EXPECT_EQ(hooks.captureWindow, 0);
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Default);
}

TEST_F(Form1Test, LeavingTheStartButtonResetsThePointer) {
    app::Form1& f = start();
    // The crosshair is set by hand with no selection running, so the reset can be put down to the
    // lost focus alone.
    runtime.pointer = forms::MousePointer::Crosshair;
    f.Cap().userLostFocus();
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Default);
}

TEST_F(Form1Test, DotsOpenTheAboutBoxModallyOverTheMainWindow) {
    app::Form1& f = start();
    // The About box is not created until the first click.
    EXPECT_EQ(f.aboutForm(), nullptr);
    f.Label3().userClick();
    ASSERT_NE(f.aboutForm(), nullptr);
    const fakes::FakePeer* peer = runtime.peerOf(*f.aboutForm());
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->modal);
    EXPECT_EQ(peer->owner, &f);
    EXPECT_EQ(f.aboutForm()->Img().picture(), f.icon());
    EXPECT_EQ(runtime.beeps, 1);

    // 27 is the Escape key. It unloads the box but keeps the object, so aboutForm() can still be
    // used afterwards, and the next click loads it again.
    f.aboutForm()->userKeyUp(27, 0);
    EXPECT_FALSE(f.aboutForm()->loaded());
    f.Label3().userClick();
    EXPECT_TRUE(f.aboutForm()->loaded());
    // One beep for each opening; closing the box adds none.
    EXPECT_EQ(runtime.beeps, 2);
}

}  // namespace
}  // namespace app_test
