// Automatic capture: once after 2 s without blocking, repeatedly at the interval until F11,
// the folder and interval checks, and the status line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <thread>

#include "fakes/gate.h"
#include "unit/app_fixture.h"

namespace app_test {
namespace {

using AutomaticCaptureTest = AppFixture;

TEST_F(AutomaticCaptureTest, OnceHidesThenCapturesAndShowsTwoSecondsLater) {
    app::Form1& f = start();
    bool hiddenWhileEventsRan = false;
    // Samples the window inside doEvents, which shows that it is hidden before the pending events
    // are handled and not merely by the time the click returns.
    runtime.onDoEvents = [&] { hiddenWhileEventsRan = !shown(); };
    const double clickedAt = runtime.nowMs;
    f.Command2().userClick();
    EXPECT_EQ(runtime.nowMs, clickedAt);  // the click returns at once; nothing blocks
    EXPECT_TRUE(hiddenWhileEventsRan);
    EXPECT_FALSE(shown());
    EXPECT_EQ(captureFiles(), 0);

    // The two steps, 1999 and then 1, pin the wait to exactly 2000 ms.
    runtime.advance(1999);
    EXPECT_FALSE(shown());
    EXPECT_EQ(captureFiles(), 0);

    runtime.advance(1);
    EXPECT_TRUE(captured(1));
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_1.bmp");
    EXPECT_FALSE(f.Ti().timerEnabled());
    // The wait uses a timer that fires once, so none is left, and the repeating timer Ti was not
    // started.
    EXPECT_EQ(runtime.runningTimers(), 0);

    f.Command2().userClick();
    runtime.advance(2000);
    EXPECT_TRUE(captured(2));
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_2.bmp");
}

TEST_F(AutomaticCaptureTest, AnExistingCaptureIsKeptAndTheStatusNamesTheNewFile) {
    { std::ofstream(dir / "Vorlik_Cap_1.bmp") << "earlier"; }
    app::Form1& f = start();
    f.Command2().userClick();
    runtime.advance(2000);
    // Name 1 is taken, so the capture moves on to 2, and the status must give the name really
    // used.
    EXPECT_TRUE(captured(2));
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_2.bmp");
    std::ifstream earlier(dir / "Vorlik_Cap_1.bmp");
    // Reads the old file back to show that its contents were not overwritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
}

TEST_F(AutomaticCaptureTest, F11DuringTheWaitShowsTheWindowAndStopsTheCapture) {
    app::Form1& f = start();
    f.Command2().userClick();
    EXPECT_TRUE(hooks.keyDown(kF11));
    EXPECT_TRUE(shown());
    // Moves the clock past the time the capture was due, to prove that F11 cancelled it and did
    // not just show the window.
    runtime.advance(2000);
    EXPECT_EQ(screen.copies, 0);
    EXPECT_EQ(captureFiles(), 0);
    EXPECT_EQ(f.Lab().caption(), "");

    f.Command2().userClick();
    runtime.advance(2000);
    EXPECT_TRUE(captured(1));
    // The cancelled capture used up no number, so the next one is still 1.
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_1.bmp");
}

TEST_F(AutomaticCaptureTest, WithoutATimerTheWindowComesBack) {
    app::Form1& f = start();
    // Both ways of starting hide the window and then need a timer. If none can be had, nothing
    // would bring the window back later, so it must return at once.
    runtime.failTimers = true;
    f.Command2().userClick();
    EXPECT_TRUE(shown());
    f.Check1().userClick();
    f.Command2().userClick();
    EXPECT_TRUE(shown());
    // One failure for each of the two clicks, the single capture and the repeated one.
    EXPECT_EQ(runtime.failures.size(), 2u);
}

TEST_F(AutomaticCaptureTest, RepeatedCaptureWritesARisingSeriesUntilF11) {
    app::Form1& f = start();
    startRepeatedCapture("1000");
    EXPECT_FALSE(shown());
    EXPECT_TRUE(f.Ti().timerEnabled());
    EXPECT_EQ(f.Ti().interval(), 1000);
    // The start names the capture before it; with none taken yet the number is 0.
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_0.bmp");

    // Ticks fall at 1000, 2000 and 3000 ms; the one at 4000 is beyond the 3500, so three files are
    // expected.
    runtime.advance(3500);
    EXPECT_TRUE(captured(1));
    EXPECT_TRUE(captured(2));
    EXPECT_TRUE(captured(3));
    EXPECT_EQ(captureFiles(), 3);
    EXPECT_FALSE(shown());
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_0.bmp");  // a good tick writes no status

    hooks.keyDown(kF11);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(f.Ti().timerEnabled());
    runtime.advance(5000);
    EXPECT_EQ(captureFiles(), 3);

    f.Command2().userClick();
    // The new start names the last file of the earlier series, which also shows that the counter
    // survives the stop.
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_3.bmp");
}

// Hiding the window and handling the events pending then may take longer than the interval
// on a loaded machine; the ticks that run meanwhile are this start's own captures.
TEST_F(AutomaticCaptureTest, TicksDuringTheHideDoNotChangeTheStatusOfTheStart) {
    app::Form1& f = start();
    f.Check1().userClick();
    f.Text1().userEdit("100");
    runtime.onDoEvents = [&] {
        runtime.onDoEvents = nullptr;
        runtime.advance(250);
    };
    f.Command2().userClick();
    // Within the 250 ms the 100 ms timer ticks twice, at 100 and 200, so files 1 and 2 exist by
    // the time the click returns. The status still gives 0, the count from before this start.
    EXPECT_TRUE(captured(2));
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_0.bmp");
}

// The writer's pace, not the ticks, sets the pace: files in flight hold the window back
// until they are written, and a tick that finds two of them takes no picture.
struct WriterInFlight : AutomaticCaptureTest {
    WriterInFlight() {
        // With no function to wait on, runPosted returns while the writer is held at the gate.
        // Otherwise moving the clock would first wait for the very file the test keeps in flight.
        runtime.waitForWorkers = nullptr;
        // Called before the file is made, so a held capture has been read from the screen but has
        // no file yet.
        files.beforeCreate = [this] { gate.pass(); };
    }
    ~WriterInFlight() override { gate.open(); }
    // Lets the writer finish and delivers its results.
    void writerDone() {
        // The gate has to open first, because finishWrites waits for the writer behind it. It
        // stays open afterwards, so later files pass without stopping until reset closes it.
        gate.open();
        form->engine().finishWrites();
    }
    fakes::Gate gate;
};

TEST_F(WriterInFlight, F11ShowsTheWindowOnceTheFileInFlightIsWritten) {
    app::Form1& f = start();
    startRepeatedCapture("100");
    runtime.advance(100);
    // Waits for the writer thread to reach the gate, so that the first file is known to be in
    // flight before the clock moves on.
    ASSERT_TRUE(gate.waitForArrivals(1));
    runtime.advance(100);  // the second file is read and queued behind the first
    EXPECT_EQ(screen.copies, 2);
    runtime.advance(100);  // two in flight: this tick takes no picture
    EXPECT_EQ(screen.copies, 2);

    hooks.keyDown(kF11);
    EXPECT_FALSE(f.Ti().timerEnabled());  // stopped at once
    EXPECT_FALSE(shown());                // but the window waits for the files
    writerDone();
    EXPECT_TRUE(shown());
    EXPECT_EQ(captureFiles(), 2);
    // Ten more intervals pass without a new copy, so F11 ended the series and did not merely pause
    // it until the writer was done.
    runtime.advance(1000);
    EXPECT_EQ(screen.copies, 2);
}

TEST_F(WriterInFlight, OnceShowsTheWindowAndNamesTheFileWhenItIsWritten) {
    app::Form1& f = start();
    f.Command2().userClick();
    runtime.advance(2000);
    ASSERT_TRUE(gate.waitForArrivals(1));
    // The picture has been taken, yet the window stays hidden and the status empty: both wait for
    // the result of the write, not for the copy.
    EXPECT_EQ(screen.copies, 1);
    EXPECT_FALSE(shown());
    EXPECT_EQ(f.Lab().caption(), "");
    writerDone();
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_1.bmp");
}

TEST_F(WriterInFlight, ClosingWaitsForTheFileInFlight) {
    app::Form1& f = start();
    f.Command2().userClick();
    runtime.advance(2000);
    ASSERT_TRUE(gate.waitForArrivals(1));
    // userClose waits for the file on this thread, so another thread has to open the gate. The
    // result is the same whichever of the two gets there first.
    std::thread opener([this] { gate.open(); });
    f.userClose();
    opener.join();
    EXPECT_TRUE(captured(1));
    EXPECT_FALSE(f.loaded());
}

// A region capture still being written when repeated capture starts: the status waits for
// it, as its number moves on past a taken name or its write fails.
TEST_F(WriterInFlight, RepeatedCaptureStartedDuringAWriteNamesThatWritesOutcome) {
    struct Case {
        bool folderThere;
        const char* status;
    };
    // An earlier file holds name 1. With the folder in place the write moves on to 2; with the
    // folder removed it fails under the number it began with, 1.
    const Case cases[] = {{true, "已保存到:Vorlik_Cap_2.bmp"}, {false, "保存失败:Vorlik_Cap_1.bmp"}};
    for (const Case& c : cases) {
        { std::ofstream(dir / "Vorlik_Cap_1.bmp") << "earlier"; }
        app::Form1& f = start();
        f.Check1().setValue(1);
        // Puts the first tick a minute away, so the status can only come from the region capture.
        f.Text1().setText("60000");
        selectRegion();
        ASSERT_TRUE(gate.waitForArrivals(1));
        // Removed while the writer stands at the gate, so the picture is already taken and it is
        // the write that fails.
        if (!c.folderThere) std::filesystem::remove_all(dir);
        f.Command2().userClick();
        writerDone();
        EXPECT_EQ(f.Lab().caption(), c.status) << c.folderThere;
        // The form goes first, because its unload stores settings; clearing the store before that
        // would leave them for the next case. The gate is closed again only when no writer of this
        // form can need it.
        form.reset();
        gate.reset();
        std::filesystem::create_directories(dir);
        store.entries.clear();
    }
}

TEST_F(AutomaticCaptureTest, UntickingStopsRepeatedCapture) {
    app::Form1& f = start();
    f.Check1().userClick();
    f.Command2().userClick();
    // Two files in 450 ms fit an interval of 200, with ticks at 200 and 400.
    runtime.advance(450);
    EXPECT_EQ(captureFiles(), 2);
    f.Check1().userClick();
    EXPECT_FALSE(f.Ti().timerEnabled());
    runtime.advance(1000);
    EXPECT_EQ(captureFiles(), 2);
}

TEST_F(AutomaticCaptureTest, IntervalsTheTimerCannotTakeAreRefused) {
    // 0.4 is refused because it rounds to 0, and 65536 because it is one more than the largest
    // interval accepted. Text that is not a plain decimal number is refused too.
    const char* refused[] = {"abc", "", "0", "0.4", "-5", "65536", "99999999999", "1e10", "&H10"};
    for (const char* text : refused) {
        stored("Check1", "1");
        // The text comes from the settings and not from typing, since a field that loses focus
        // would replace abc or an empty text with 200 before the button sees it.
        stored("Text1", text);
        app::Form1& f = start();
        // Drops anything reported during the start, so the count below covers the click alone.
        runtime.messages.clear();
        f.Command2().userClick();
        ASSERT_EQ(runtime.messages.size(), 1u) << text;
        EXPECT_EQ(runtime.messages[0].first, "请输入正确的时间间隔!") << text;
        EXPECT_EQ(runtime.messages[0].second, forms::MessageIcon::Information) << text;
        EXPECT_TRUE(shown()) << text;
        EXPECT_FALSE(f.Ti().timerEnabled()) << text;
        // The timer keeps the interval it had before, so a refused text changes nothing.
        EXPECT_EQ(f.Ti().interval(), 100) << text;
        EXPECT_EQ(runtime.runningTimers(), 0) << text;
        EXPECT_EQ(f.Lab().caption(), "") << text;
        form.reset();
        store.entries.clear();
    }
}

TEST_F(AutomaticCaptureTest, IntervalTextsRoundHalfToEven) {
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2. Exponents and surrounding spaces
    // are accepted, 65535 is the upper limit, and 0.6 rounds up to the smallest interval, 1.
    const std::pair<const char*, int> cases[] = {{"1.5", 2},     {"2.5", 2},       {"1e3", 1000},
                                                 {" 250 ", 250}, {"65535", 65535}, {"0.6", 1}};
    for (const auto& [text, ms] : cases) {
        app::Form1& f = start();
        startRepeatedCapture(text);
        EXPECT_TRUE(runtime.messages.empty()) << text;
        EXPECT_EQ(f.Ti().interval(), ms) << text;
        EXPECT_TRUE(f.Ti().timerEnabled()) << text;
        form.reset();
        store.entries.clear();  // the unload stored this case's values
    }
}

TEST_F(AutomaticCaptureTest, AnEmptyFolderFieldDoesNothing) {
    // An empty folder is passed over in silence, unlike a missing one, which is reported in a
    // message.
    stored("P", "");
    app::Form1& f = start();
    f.Command2().userClick();
    EXPECT_TRUE(runtime.messages.empty());
    EXPECT_TRUE(shown());
    EXPECT_EQ(runtime.runningTimers(), 0);
    runtime.advance(3000);
    EXPECT_EQ(screen.copies, 0);
    EXPECT_EQ(f.Lab().caption(), "");
}

TEST_F(AutomaticCaptureTest, AMissingFolderIsNamedAndNothingIsCaptured) {
    const std::string missing = (dir / "gone").string() + "/";
    stored("P", missing);
    // The folder is checked in both modes, single and repeated, before the window is hidden or a
    // timer started.
    for (int check : {0, 1}) {
        app::Form1& f = start();
        f.Check1().setValue(check);
        runtime.messages.clear();
        f.Command2().userClick();
        ASSERT_EQ(runtime.messages.size(), 1u);
        EXPECT_EQ(runtime.messages[0].first, "文件夹" + missing + "不存在!");
        EXPECT_EQ(runtime.messages[0].second, forms::MessageIcon::Information);
        EXPECT_TRUE(shown());
        runtime.advance(3000);
        EXPECT_EQ(screen.copies, 0);
        EXPECT_EQ(f.Lab().caption(), "");
        form.reset();
    }
}

TEST_F(AutomaticCaptureTest, AFailedSaveIsReportedAsAFailure) {
    app::Form1& f = start();
    f.Command2().userClick();
    std::filesystem::remove_all(dir);  // the folder vanishes during the wait
    runtime.advance(2000);
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.Lab().caption(), "保存失败:Vorlik_Cap_1.bmp");
    // The failed capture still counts, so its number is not used again for the next one.
    EXPECT_EQ(f.engine().CaptureCount, 1);
}

TEST_F(AutomaticCaptureTest, AFailedTickLeavesItsStatusForF11) {
    app::Form1& f = start();
    startRepeatedCapture("100");
    // Ticks at 100 and 200 succeed. The next 100 ms reach the tick at 300, which finds the folder
    // gone and fails as number 3.
    runtime.advance(250);
    EXPECT_EQ(captureFiles(), 2);
    std::filesystem::remove_all(dir);
    runtime.advance(100);
    hooks.keyDown(kF11);
    // F11 shows the window but must not clear the status, which is where the user learns of the
    // failure.
    EXPECT_EQ(f.Lab().caption(), "保存失败:Vorlik_Cap_3.bmp");
}

// Repeated capture starts by naming the capture before it, whichever way that one was
// taken and however it ended.
TEST_F(AutomaticCaptureTest, TheStartOfRepeatedCaptureNamesHowTheCaptureBeforeItEnded) {
    enum class Way { Region, Once };
    struct Capture {
        Way way;
        bool folderThere;
    };
    struct Case {
        const char* name;
        std::vector<Capture> before;
        const char* status;
    };
    // A failed capture uses up its number too: after a failed first one, the region capture that
    // follows is number 2.
    const Case cases[] = {
        {"a failed region capture", {{Way::Region, false}}, "保存失败:Vorlik_Cap_1.bmp"},
        {"a region capture after a failed once",
         {{Way::Once, false}, {Way::Region, true}},
         "已保存到:Vorlik_Cap_2.bmp"},
        {"a failed region capture after a once",
         {{Way::Once, true}, {Way::Region, false}},
         "保存失败:Vorlik_Cap_2.bmp"},
    };
    for (const Case& c : cases) {
        app::Form1& f = start();
        for (const Capture& capture : c.before) {
            // The once way finds its folder at the click; it goes during the wait.
            if (capture.way == Way::Once) f.Command2().userClick();
            // The order matters. The single capture has had its click by now and loses the folder
            // during its wait, while the region capture below must find the folder already gone.
            if (!capture.folderThere) std::filesystem::remove_all(dir);
            if (capture.way == Way::Region) {
                selectRegion();
            } else {
                runtime.advance(2000);
            }
            // Put back before the next step, because a repeated start with a missing folder ends
            // in a message and sets no status.
            std::filesystem::create_directories(dir);
        }
        f.Check1().setValue(1);
        // The clock does not move after this click, so the status below comes from the start
        // itself and not from a tick.
        f.Command2().userClick();
        EXPECT_EQ(f.Lab().caption(), c.status) << c.name;
        form.reset();
        // Empties the folder so that the next case finds name 1 free again, as its expected status
        // assumes.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        store.entries.clear();
    }
}

TEST_F(AutomaticCaptureTest, NoActiveWindowWritesNoFileAndSaysSo) {
    app::Form1& f = start();
    f.Op(1).userClick();
    // Stands for a desktop without an active window, the source chosen by Op(1).
    screen.foreground = 0;
    f.Command2().userClick();
    runtime.advance(2000);
    EXPECT_EQ(captureFiles(), 0);
    // rfind with position 0 tests only the beginning of the text, so the number in the name is
    // left open.
    EXPECT_EQ(f.Lab().caption().rfind("保存失败:Vorlik_Cap_", 0), 0u) << f.Lab().caption();
}

TEST_F(AutomaticCaptureTest, FrontBufferSourceWritesTheDisplayAndNamesIt) {
    frontBuffer.available = true;
    // The capture source is restored from the settings: Op3 set and Op0 cleared must give mode 3,
    // which is checked before the click.
    stored("Op3", "True");
    stored("Op0", "False");
    app::Form1& f = start();
    ASSERT_EQ(f.engine().CaptureMode, 3);
    f.Command2().userClick();
    runtime.advance(2000);
    EXPECT_TRUE(captured(1));
    EXPECT_EQ(f.Lab().caption(), "已保存到:Vorlik_Cap_1.bmp");
}

TEST_F(AutomaticCaptureTest, FrontBufferSourceWithoutDirect3DFailsCleanly) {
    stored("Op3", "True");
    stored("Op0", "False");
    app::Form1& f = start();
    ASSERT_EQ(f.engine().CaptureMode, 3);
    f.Command2().userClick();
    runtime.advance(2000);
    // Here frontBuffer.available is not set. The capture must then end like any other failed save:
    // no file, the window shown again and a failure in the status.
    EXPECT_EQ(captureFiles(), 0);
    EXPECT_TRUE(shown());
    EXPECT_EQ(f.Lab().caption().rfind("保存失败:", 0), 0u) << f.Lab().caption();
}

TEST_F(AutomaticCaptureTest, NonNumericIntervalIsResetWhenTheFieldLosesFocus) {
    // Only text that is not a number is replaced. 1e3 and -7 stay exactly as typed, spaces
    // included; whether the value suits the timer is decided at the start button.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "200"}, {"", "200"}, {"12ms", "200"}, {"1e3", "1e3"}, {" -7 ", " -7 "}};
    app::Form1& f = start();
    for (const auto& [typed, kept] : cases) {
        f.Text1().userEdit(typed);
        f.Text1().userLostFocus();
        EXPECT_EQ(f.Text1().text(), kept) << typed;
    }
}

TEST_F(AutomaticCaptureTest, TickingTheBoxShowsTheIntervalField) {
    app::Form1& f = start();
    f.Check1().userClick();
    EXPECT_EQ(f.Check1().caption(), "自动抓取(&A)  间隔时间:");
    EXPECT_TRUE(f.Text1().visible());
    EXPECT_TRUE(f.L().visible());
    EXPECT_EQ(runtime.peerOf(f)->focused, &f.Text1());
    EXPECT_EQ(f.Text1().selStart(), 0);
    // The whole default text of three characters is selected, so typing replaces it.
    EXPECT_EQ(f.Text1().selLength(), 3);

    f.Check1().userClick();
    EXPECT_EQ(f.Check1().caption(), "自动抓取(&A)");
    EXPECT_FALSE(f.Text1().visible());
    EXPECT_FALSE(f.L().visible());
}

TEST_F(AutomaticCaptureTest, RestoredTickShowsTheFieldWithoutFocusOrFailure) {
    stored("Check1", "1");
    app::Form1& f = start();
    EXPECT_TRUE(f.Text1().visible());
    // A tick restored at the start shows the field as a click does but must not move the focus or
    // select the text.
    EXPECT_EQ(runtime.peerOf(f)->focused, nullptr);
    EXPECT_EQ(f.Text1().selLength(), 0);
    EXPECT_TRUE(runtime.failures.empty());
}

}  // namespace
}  // namespace app_test
