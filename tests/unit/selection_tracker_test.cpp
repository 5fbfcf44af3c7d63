// The rubber band: stretching, squaring, moving, the throttle, cancelling, and the capture
// that follows the release.
#include <chrono>

#include "fakes/gate.h"
#include "selection/show_rect.h"
#include "selection_fixture.h"

namespace selection_test {
namespace {

using Tracker = SelectionFixture;

// Each case arms the mode with F9, presses at the anchor, moves once and disarms with F9. The
// rectangle takes the smaller coordinate of each axis as its origin and the absolute distances as
// its size. From (50,50) to (40,65) that gives x 40, y 50, width 10 and height 15, so dragging up
// or left never makes a size negative. Negative origins are kept, as in the last case.
TEST_F(Tracker, DragStretchesBetweenAnchorAndPointerEitherWay) {
    struct Case {
        int x0, y0, x1, y1;
        Rect rect;
        const char* status;
    };
    const Case cases[] = {
        {10, 10, 20, 20, {10, 10, 10, 10}, "起点(10,10) 宽10,高10"},
        {20, 20, 10, 10, {10, 10, 10, 10}, "起点(10,10) 宽10,高10"},
        {100, 100, 300, 250, {100, 100, 200, 150}, "起点(100,100) 宽200,高150"},
        {50, 50, 40, 65, {40, 50, 10, 15}, "起点(40,50) 宽10,高15"},
        {5, 5, -3, 2, {-3, 2, 8, 3}, "起点(-3,2) 宽8,高3"},
    };
    for (const Case& c : cases) {
        hooks.keyDown(F9);
        press(c.x0, c.y0);
        EXPECT_FALSE(moveTo(c.x1, c.y1)) << "moves are passed on";
        EXPECT_EQ(rect(), c.rect) << c.x1 << "," << c.y1;
        EXPECT_EQ(status(), c.status);
        // F9 toggles, so this second press ends the mode and the next case starts with a fresh
        // anchor.
        hooks.keyDown(F9);
    }
}

// Without a press there is no anchor to stretch from, so the move is passed on and the hint stays.
// The outline object is not created either; it comes into being only once a drag needs it.
TEST_F(Tracker, MovesBeforeThePressChangeNothing) {
    hooks.keyDown(F9);
    EXPECT_FALSE(moveTo(40, 40));
    EXPECT_EQ(rect(), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(status(), Hint);
    EXPECT_FALSE(tracker().hasShowRectObj());
}

TEST_F(Tracker, TheStretchFollowsTheCursorNotTheEventPoint) {
    hooks.keyDown(F9);
    press(10, 10);
    // A full interval has to pass, or the throttle could drop the move and hide which point is
    // used.
    runtime.advance(20);
    hooks.cursor = {30, 40};
    // The event carries (99,99) while the cursor stands at (30,40). The expected 20 by 30 is
    // measured from the anchor to the cursor; the event point would give 89 by 89.
    hooks.sendMouse(WmMouseMove, {99, 99});
    EXPECT_EQ(rect(), (Rect{10, 10, 20, 30}));
}

// The horizontal distance sets the side and the vertical one only the direction. From (100,100) to
// (130,90) the side is 30 and the square goes up, so its top is 100 - 30 = 70. To (80,140) the
// side is 20, although the pointer went down by 40.
TEST_F(Tracker, ShiftAloneMakesASquare) {
    hooks.keyDown(F9);
    press(100, 100);
    hooks.held = {selection::VkShift};
    moveTo(130, 90);
    EXPECT_EQ(rect(), (Rect{100, 70, 30, 30}));
    moveTo(80, 140);
    EXPECT_EQ(rect(), (Rect{80, 100, 20, 20}));
    // Level with the anchor: no height, and the release captures nothing.
    moveTo(150, 100);
    EXPECT_EQ(rect(), (Rect{100, 100, 50, 0}));
    release(150, 100);
    settle();
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(status(), Done);
}

// Squaring needs Shift with no other modifier. The three mixes that include Ctrl show the same for
// moving: none of them shifts the rectangle, they all stretch it plainly to 30 by 10.
TEST_F(Tracker, OtherModifierMixesStretchWithoutSquaring) {
    using selection::VkControl;
    using selection::VkMenu;
    using selection::VkShift;
    const std::set<int> mixes[] = {{VkShift, VkControl},
                                   {VkControl, VkMenu},
                                   {VkShift, VkMenu},
                                   {VkMenu},
                                   {VkShift, VkControl, VkMenu}};
    for (const auto& held : mixes) {
        hooks.keyDown(F9);
        press(100, 100);
        hooks.held = held;
        moveTo(130, 90);
        EXPECT_EQ(rect(), (Rect{100, 90, 30, 10})) << held.size();
        hooks.held = {};
        hooks.keyDown(F9);
    }
}

// With Ctrl alone the rectangle keeps its size and its top left corner goes to the event point,
// whereas stretching uses the cursor. The cursor is parked at (1,1) so that a mix-up of the two
// would show.
TEST_F(Tracker, CtrlMovesTheRectangleToTheEventPoint) {
    hooks.keyDown(F9);
    press(100, 100);
    moveTo(130, 120);
    hooks.held = {selection::VkControl};
    runtime.advance(20);
    hooks.cursor = {1, 1};
    hooks.sendMouse(WmMouseMove, {200, 150});
    EXPECT_EQ(rect(), (Rect{200, 150, 30, 20}));
    // The move also resets the anchor to the far corner, 200 + 30 and 150 + 20. Later stretches
    // start from there, which is why (250,200) then gives 20 by 30 from (230,170).
    EXPECT_EQ(tracker().AnchorPt, (forms::Point{230, 170}));
    EXPECT_EQ(status(), "起点(200,150) 宽30,高20");
    // Ctrl let go: the corner opposite the pointer stays where the move left it.
    hooks.held = {};
    moveTo(250, 200);
    EXPECT_EQ(rect(), (Rect{230, 170, 20, 30}));
    moveTo(210, 160);
    EXPECT_EQ(rect(), (Rect{210, 160, 20, 10}));
}

// The interval runs from the last move that was taken. The one dropped at 19 ms does not restart
// it, so 1 ms later the next is accepted. A dropped move is still passed on and leaves both the
// rectangle and the status text as they were.
TEST_F(Tracker, AtMostOneUpdateEveryTwentyMilliseconds) {
    hooks.keyDown(F9);
    press(0, 0);
    moveTo(10, 10);
    runtime.advance(19);
    EXPECT_FALSE(hooks.mouse(WmMouseMove, 15, 15));
    EXPECT_EQ(rect(), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(status(), "起点(0,0) 宽10,高10");
    runtime.advance(1);
    hooks.mouse(WmMouseMove, 16, 16);
    EXPECT_EQ(rect(), (Rect{0, 0, 16, 16}));
    // A release right after an update captures the rectangle last shown.
    runtime.advance(5);
    hooks.mouse(WmMouseMove, 40, 40);
    // The move to (40,40) came 5 ms after an update and was dropped, and the release does not
    // stretch the rectangle to its own point. The copy is therefore 16 by 16.
    release(40, 40);
    settle();
    ASSERT_EQ(screen.copies.size(), 1u);
    EXPECT_EQ(screen.copies[0].width, 16);
    EXPECT_EQ(screen.copies[0].height, 16);
}

// The release is swallowed and only queues the capture, which runs once the test settles.
// Everything checked before that describes the state in which the hook procedure returns.
TEST_F(Tracker, ReleaseWritesTheRectangleAfterTheHookHasReturned) {
    hooks.keyDown(F9);
    press(100, 100);
    moveTo(300, 250);
    EXPECT_TRUE(release(300, 250));
    // The hook procedure returned with the selection ended and nothing copied yet.
    EXPECT_FALSE(mouseHooked());
    EXPECT_FALSE(selecting());
    EXPECT_EQ(status(), Done);
    EXPECT_TRUE(screen.copies.empty());
    // The size is already zero while the capture is pending, yet the file comes out at 200 by 150.
    // The capture must therefore work from values taken before this reset, not from the tracker's
    // rectangle.
    EXPECT_EQ(rect().width, 0);
    EXPECT_EQ(rect().height, 0);
    settle();
    ASSERT_EQ(screen.copies.size(), 1u);
    EXPECT_EQ(screen.copies[0].window, screen.desktopWindow());
    EXPECT_EQ(screen.copies[0].dc, capture::DcKind::Client);
    ASSERT_TRUE(written(1));
    const auto bmp = fakes::readBmp(files.files[file(1)]);
    ASSERT_TRUE(bmp.has_value());
    ASSERT_EQ(bmp->width, 200);
    ASSERT_EQ(bmp->height, 150);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Pixel (0,0) of the file is screen pixel (100,100), which pins down the offset as
            // well as the size.
            ASSERT_EQ(bmp->pixel(x, y), fakes::FakeScreen::pixelAt(100 + x, 100 + y))
                << x << "," << y;
        }
    }
    EXPECT_EQ(status(), Done);
    EXPECT_EQ(window.engine().CaptureCount, 1);
}

// The capture mode chosen in the window has no say in a rectangle selection, which copies from the
// desktop window each time. One file is written per pass, so mode 0 yields number 1 and mode 3
// number 4.
TEST_F(Tracker, EverySourceModeCopiesFromTheScreen) {
    for (std::int16_t mode : {0, 1, 2, 3}) {
        window.engine().CaptureMode = mode;
        select(10, 10, 20, 30);
        ASSERT_FALSE(screen.copies.empty()) << mode;
        EXPECT_EQ(screen.copies.back().dc, capture::DcKind::Client) << mode;
        EXPECT_EQ(screen.copies.back().window, screen.desktopWindow()) << mode;
        EXPECT_TRUE(written(mode + 1)) << mode;
    }
}

// The three ends give no width, no height and neither. A viewer is configured so that an empty
// list of started programs really shows that none was launched, and the timer count shows that no
// capture is left queued.
TEST_F(Tracker, EmptyRectanglesEndTheModeAndWriteNothing) {
    window.viewer = "/usr/bin/viewer";
    const std::pair<int, int> ends[] = {{40, 90}, {80, 40}, {40, 40}};
    for (auto [x, y] : ends) {
        select(40, 40, x, y);
        EXPECT_FALSE(selecting());
        EXPECT_FALSE(mouseHooked());
        EXPECT_EQ(status(), Done);
    }
    EXPECT_TRUE(screen.copies.empty());
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(runtime.started.empty());
    EXPECT_EQ(runtime.runningTimers(), 0);
}

// A press sets the anchor but no size, so a plain click ends the mode with an empty rectangle.
TEST_F(Tracker, PressAndReleaseWithoutAMoveCapturesNothing) {
    hooks.keyDown(F9);
    press(10, 10);
    release(10, 10);
    settle();
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(files.files.empty());
}

// Cancelling leaves the 50 by 40 rectangle in place, so starting the mode has to zero its size.
// Otherwise the click at (70,70), which never updates the rectangle, would capture the cancelled
// one.
TEST_F(Tracker, ACancelledRectangleIsNotCapturedByTheNextSelection) {
    hooks.keyDown(F9);
    press(10, 10);
    moveTo(60, 50);
    EXPECT_TRUE(hooks.mouse(WmRButtonUp, 60, 50));
    EXPECT_EQ(status(), Done);
    hooks.keyDown(F9);
    EXPECT_EQ(rect().width, 0);
    EXPECT_EQ(rect().height, 0);
    press(70, 70);
    release(70, 70);
    settle();
    EXPECT_TRUE(files.files.empty());
}

// Both ways of cancelling are swallowed, unhook the mouse and queue no capture, even though a
// rectangle with a real size exists at that moment.
TEST_F(Tracker, RightReleaseAndSecondF9CancelWithoutAFile) {
    window.viewer = "/usr/bin/viewer";
    hooks.keyDown(F9);
    press(10, 10);
    moveTo(60, 50);
    EXPECT_TRUE(hooks.mouse(WmRButtonUp, 60, 50));
    settle();
    EXPECT_EQ(status(), Done);
    EXPECT_FALSE(mouseHooked());
    EXPECT_FALSE(tracker().IsDragging);

    hooks.keyDown(F9);
    press(10, 10);
    moveTo(60, 50);
    EXPECT_TRUE(hooks.keyDown(F9));
    settle();
    EXPECT_EQ(status(), Done);
    EXPECT_FALSE(mouseHooked());
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(runtime.started.empty());
    EXPECT_EQ(rect(), (Rect{10, 10, 50, 40})) << "cancelling keeps the rectangle";
}

// The button may have gone down before the mode began. Its release still ends the mode, so the
// mouse hook is not left installed.
TEST_F(Tracker, ReleaseEndsTheModeWithoutAPressInIt) {
    hooks.keyDown(F9);
    EXPECT_TRUE(release(5, 5));
    EXPECT_FALSE(selecting());
    EXPECT_FALSE(mouseHooked());
    EXPECT_EQ(status(), Done);
}

TEST_F(Tracker, OtherButtonsAndTheWheelAreSwallowedAndChangeNothing) {
    hooks.keyDown(F9);
    press(10, 10);
    moveTo(20, 20);
    const std::uintptr_t swallowed[] = {0x204, 0x207, 0x208, 0x20A, 0x20B, 0x20C, 0x20E};
    for (std::uintptr_t message : swallowed) {
        // Waiting out the interval rules out the throttle as the reason why the rectangle stays
        // the same.
        runtime.advance(20);
        EXPECT_TRUE(hooks.mouse(message, 50, 50)) << message;
    }
    EXPECT_TRUE(selecting());
    EXPECT_EQ(rect(), (Rect{10, 10, 10, 10}));
    EXPECT_EQ(status(), "起点(10,10) 宽10,高10");
    // The press is missing from this list too, so it was swallowed like the messages above.
    ASSERT_EQ(hooks.passedOn.size(), 1u);
    EXPECT_EQ(hooks.passedOn[0].wParam, WmMouseMove) << "only the move went on";
}

TEST_F(Tracker, TheOutlineFollowsTheDragAndHidesAtTheEnd) {
    hooks.keyDown(F9);
    press(10, 5);
    moveTo(30, 15);
    ASSERT_TRUE(tracker().hasShowRectObj());
    const selection::clsShowRect& outline = tracker().ShowRectObj();
    const forms::Form& left = outline.edge(selection::clsShowRect::Left);
    // The form positions work out at 15 units per pixel. The top is 5 * 15 = 75 and the height 10
    // * 15 = 150, while the left edge lies 10 units outside 10 * 15 = 150.
    EXPECT_EQ(left.left(), 140);
    EXPECT_EQ(left.top(), 75);
    EXPECT_EQ(left.height(), 150);
    for (int edge = 0; edge < 4; ++edge) EXPECT_TRUE(outline.edge(edge).visible());
    release(30, 15);
    for (int edge = 0; edge < 4; ++edge) EXPECT_FALSE(outline.edge(edge).visible());
    settle();
    EXPECT_EQ(runtime.peers.size(), 5u);  // the main window and the four edges
    // Ending the drag only hides the four edge windows, and this call destroys them. The
    // references outline and left point into that object and must not be used afterwards.
    module.ReleaseShowRectObj();
    EXPECT_FALSE(tracker().hasShowRectObj());
    EXPECT_EQ(runtime.peers.size(), 1u);
}

// The folder name holds spaces, both kinds of quotes and a shell substitution. Program and
// argument are handed over separately, so the path has to arrive as one element, unquoted and
// unsplit.
TEST_F(Tracker, TheViewerGetsTheFileAsOneArgument) {
    window.folder = "/shots/it's \"here\" $(rm -rf ~)/";
    window.viewer = "/opt/My Viewer/view";
    select(0, 0, 4, 3);
    ASSERT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(runtime.started[0].program, "/opt/My Viewer/view");
    EXPECT_EQ(runtime.started[0].arguments,
              std::vector<std::string>{window.folder + "Vorlik_Cap_1.bmp"});
    EXPECT_EQ(runtime.started[0].style, forms::WindowStyle::Normal);
    EXPECT_TRUE(files.files.count(window.folder + "Vorlik_Cap_1.bmp"));
}

// Number 1 is taken, so the save moves on to number 2 and leaves the existing bytes alone. The
// viewer has to be given the name found by the save, not the one first tried.
TEST_F(Tracker, TheViewerNamesTheFileReallyWritten) {
    const fakes::MemoryFileStore::Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    files.files[file(1)] = theirs;
    window.viewer = "/usr/bin/viewer";
    select(0, 0, 4, 3);
    ASSERT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(runtime.started[0].arguments, std::vector<std::string>{file(2)});
    EXPECT_EQ(files.files[file(1)], theirs);
}

TEST_F(Tracker, NoViewerWithoutAPath) {
    select(0, 0, 4, 3);
    EXPECT_TRUE(written(1));
    EXPECT_TRUE(runtime.started.empty());
}

// A failed attempt still uses up its number, so the second message names file 2. Creating the file
// and copying the screen fail in turn with the same outcome, and the next good capture replaces
// the failure text.
TEST_F(Tracker, AFailedSaveStartsNoViewerAndSaysSo) {
    window.viewer = "/usr/bin/viewer";
    files.failCreate = true;
    select(0, 0, 4, 3);
    EXPECT_EQ(status(), "保存失败:Vorlik_Cap_1.bmp");
    EXPECT_TRUE(runtime.started.empty());
    EXPECT_EQ(window.engine().CaptureCount, 1);

    files.failCreate = false;
    screen.failCopy = true;
    select(0, 0, 4, 3);
    EXPECT_EQ(status(), "保存失败:Vorlik_Cap_2.bmp");
    EXPECT_TRUE(runtime.started.empty());
    EXPECT_TRUE(files.files.empty());

    screen.failCopy = false;
    select(0, 0, 4, 3);
    EXPECT_EQ(status(), Done);
    EXPECT_EQ(runtime.started.size(), 1u);
}

// The file is complete before the viewer is started, so a failed start changes neither the file
// nor the status and is not reported as a failure.
TEST_F(Tracker, AViewerThatCannotStartLeavesTheFile) {
    window.viewer = "/usr/bin/viewer";
    runtime.failStart = true;
    select(0, 0, 4, 3);
    EXPECT_TRUE(written(1));
    EXPECT_EQ(status(), Done);
    EXPECT_TRUE(runtime.failures.empty());
}

// Pointer and mouse capture change with F9, before any button is pressed, and are given back
// exactly once.
TEST_F(Tracker, PointerAndMouseCaptureLastAsLongAsTheMode) {
    hooks.keyDown(F9);
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Crosshair);
    EXPECT_EQ(hooks.captureWindow, window.form().hWnd());
    press(1, 1);
    moveTo(5, 5);
    release(5, 5);
    EXPECT_EQ(runtime.pointer, forms::MousePointer::Default);
    EXPECT_EQ(hooks.captureWindow, 0);
    EXPECT_EQ(hooks.releases, 1);
}

TEST_F(Tracker, ClosingBeforeThePendingCaptureRunsLeavesNoTimer) {
    {
        selection::SelectionModule other(runtime, hooks, window, screen);
        // Calling the handler directly starts the mode in this module only, not in the fixture's
        // own module, which shares the same hooks.
        other.HandleHotkey(F9, 0);
        press(1, 1);
        moveTo(5, 5);
        release(5, 5);
        EXPECT_EQ(runtime.runningTimers(), 1);
    }
    // Destroying the module has to stop its timer, which would otherwise fire into an object that
    // is gone when the test settles.
    EXPECT_EQ(runtime.runningTimers(), 0);
    settle();
    EXPECT_TRUE(files.files.empty());
}

// A save into a slow folder, such as a network share, takes 2 s a file here. The hook
// procedures run on the thread that queues the saves, so the keys and mouse moves of the whole
// desktop keep flowing while the file is written, a second selection included.
struct SlowFolder : Tracker {
    SlowFolder() {
        // Settling must not wait for the writes here, since the gate is holding them.
        runtime.waitForWorkers = nullptr;
        files.onCreate = [this](const std::string&) { gate.pass(std::chrono::seconds(2)); };
    }
    // The gate is destroyed before the base fixture with its engine, so a write still waiting in
    // it would touch a dead object. Opening it and finishing the writes first also covers a test
    // that stops at a failed assertion.
    ~SlowFolder() override {
        gate.open();
        window.engine().finishWrites();
    }
    fakes::Gate gate;
};

TEST_F(SlowFolder, InputKeepsFlowingWhileAFileIsWritten) {
    select(100, 100, 300, 250);
    // The first write must really be waiting in the gate, or the input below would not overlap
    // with it.
    ASSERT_TRUE(gate.waitForArrivals(1));
    hooks.keyDown(F9);
    press(10, 10);
    for (int i = 1; i <= 50; ++i) EXPECT_FALSE(moveTo(10 + i, 10 + i));
    EXPECT_TRUE(release(60, 60));
    settle();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(hooks.keyDown('A'));
    // Both screen copies exist although neither file has been written, so copying does not depend
    // on the disk.
    EXPECT_EQ(screen.copies.size(), 2u);
    EXPECT_EQ(gate.passed(), 0) << "the input waited for the disk";

    gate.open();
    // The files may be looked at only after the queued writes have finished.
    window.engine().finishWrites();
    EXPECT_TRUE(written(1));
    EXPECT_TRUE(written(2));
    EXPECT_EQ(status(), Done);
}

}  // namespace
}  // namespace selection_test

namespace selection_test {
namespace {

// Clock readings in seconds are sums of binary fractions: 1.126 - 1.106 is 0.019999…, and a
// move exactly 20 ms after the last update must still be taken.
TEST_F(Tracker, AMoveExactlyTwentyMillisecondsLaterIsTakenAtAnyStartTime) {
    for (const double startMs : {1106.0, 1000.0, 3.0, 4097.3, 86400123.0, 8640000123.0}) {
        runtime.nowMs = startMs;
        // The start times do not only rise: the step from 1106 to 1000 goes back. A last update
        // left from the previous pass would lie in the future and block the first move. The clock
        // is in milliseconds, this field in seconds.
        tracker().LastTrackTime = startMs / 1000 - 1;  // the last update long ago
        hooks.keyDown(F9);
        press(0, 0);
        hooks.mouse(WmMouseMove, 10, 10);
        ASSERT_EQ(rect(), (Rect{0, 0, 10, 10})) << startMs;
        // Refusing 19.99 ms while taking 20 ms leaves less than 0.01 ms for any rounding
        // tolerance.
        runtime.nowMs = startMs + 19.99;
        hooks.mouse(WmMouseMove, 15, 15);
        EXPECT_EQ(rect(), (Rect{0, 0, 10, 10})) << "taken 19.99 ms after " << startMs;
        runtime.nowMs = startMs + 20;
        hooks.mouse(WmMouseMove, 20, 20);
        EXPECT_EQ(rect(), (Rect{0, 0, 20, 20})) << "refused 20 ms after " << startMs;
        hooks.keyDown(F9);
    }
}

}  // namespace
}  // namespace selection_test
