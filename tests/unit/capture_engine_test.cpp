// The capture engine on a fake screen and files in memory: sizes and origins of every
// capture source, numbering, names that exist already, and saves that fail.
#include "capture/capture_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "capture/d3d_capture.h"
#include "fakes/save_now.h"
#include "fakes/bmp_reader.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_runtime.h"
#include "fakes/fake_screen.h"
#include "fakes/memory_file_store.h"
#include "forms/failure.h"

namespace {

using capture::DcKind;

// An arbitrary handle; the fake screen knows a window under it because the fixture puts one there.
constexpr forms::NativeHandle kActive = 42;

struct CaptureEngineTest : ::testing::Test {
    CaptureEngineTest() {
        // An 800 x 600 window, frame included, with its client area 8 pixels in and 30 down.
        screen.windows[kActive] = {{100, 50, 900, 650}, {108, 80}};
    }

    std::string file(int number) const {
        // The folder text is joined to the name as it stands, so it has to end in a separator.
        return folder + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    fakes::BmpImage saved(int number) {
        std::string why;
        // A missing file makes at() throw and ends the test. A file that cannot be read is
        // reported with the reader's reason, and an empty image lets the remaining checks run.
        auto image = fakes::readBmp(files.files.at(file(number)), &why);
        EXPECT_TRUE(image) << why;
        return image ? *image : fakes::BmpImage{};
    }
    // One automatic capture as the repeat timer does it.
    bool automatic() {
        // goOn turns a failure into false instead of passing it on, so tests of failing captures
        // can call this repeatedly and look at the count afterwards.
        return forms::goOn([&] { fakes::saveNow(engine, engine.CaptureByMode()); });
    }

    fakes::FakeRuntime runtime;
    fakes::FakeScreen screen;
    fakes::FakeFrontBuffer frontBuffer;
    fakes::MemoryFileStore files;
    std::string folder = "/shots/";
    // Declared after the fakes it refers to, and before the engine, which refers to it in turn:
    // members are built in this order and destroyed in reverse.
    capture::D3DCapture d3d{frontBuffer, files};
    // The engine gets the folder through a callback that returns the fixture's current text.
    capture::CaptureEngine engine{runtime, screen, d3d, files, [this] { return folder; }};
};

TEST_F(CaptureEngineTest, WholeScreenSizeComesFromTwipsRoundedThenDivided) {
    struct Case {
        int pixels;
        double twipsPerPixel;
        int expected;
    };
    // Both the size in twips and the twips per pixel are rounded to whole numbers before dividing,
    // halves to the even one, and the quotient's fraction is dropped. In the last row 7.5 / 2.5
    // would be 3 exactly, but 8 / 2 gives 4.
    const Case cases[] = {
        {1920, 15, 1920},  // 28800 twips at 15 per pixel
        {1280, 12, 1280},
        {1921, 14.5, 1989},  // 27854.5 twips rounds to 27854, 14.5 to 14; 1989.57 drops to 1989
        {1000, 15.5, 968},   // 15500 twips, 15.5 rounds to 16: 968.75 drops to 968
        {3, 2.5, 4},         // 7.5 rounds to 8, 2.5 to 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels) + " at " + std::to_string(c.twipsPerPixel));
        screen.copies.clear();
        runtime.screenWidthPixels = c.pixels;
        runtime.screenHeightPixels = c.pixels;
        runtime.tppX = runtime.tppY = c.twipsPerPixel;
        engine.CaptureMode = 0;
        // Larger than any size expected here, so the edge of the fake screen does not cut a copy
        // and hide the result of the rounding.
        screen.width = screen.height = 4000;
        const capture::Picture* picture = engine.CaptureByMode();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(screen.copies.size(), 1u);
        const auto& copy = screen.copies[0];
        EXPECT_EQ(copy.window, fakes::FakeScreen::kDesktop);
        EXPECT_EQ(copy.dc, DcKind::Client);
        EXPECT_EQ(copy.left, 0);
        EXPECT_EQ(copy.top, 0);
        EXPECT_EQ(copy.width, c.expected);
        EXPECT_EQ(copy.height, c.expected);
        EXPECT_EQ(picture->pixel(0, 0), fakes::FakeScreen::pixelAt(0, 0));
    }
}

// The desktop spans every monitor; the screen's measures are the primary monitor's, which
// need not start at the desktop's origin (X11: RandR's primary to the right of another).
TEST_F(CaptureEngineTest, WholeScreenIsThePrimaryMonitorAtItsOwnOrigin) {
    screen.width = 3200;
    screen.height = 1200;
    // The primary monitor covers 1280 to 3200 across and 176 to 1200 down. A copy from 0, 0 would
    // have the right size but show part of the other monitor.
    screen.primary = {1280, 176, 1280 + 1920, 176 + 1024};
    runtime.screenWidthPixels = 1920;
    runtime.screenHeightPixels = 1024;
    engine.CaptureMode = 0;
    const capture::Picture* picture = engine.CaptureByMode();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(screen.copies.size(), 1u);
    EXPECT_EQ(screen.copies[0].left, 1280);
    EXPECT_EQ(screen.copies[0].top, 176);
    EXPECT_EQ(picture->width(), 1920);
    EXPECT_EQ(picture->height(), 1024);
    // The picture's own first pixel is the screen's at 1280, 176, so the origin has been applied
    // to the source and not to the picture.
    EXPECT_EQ(picture->pixel(0, 0), fakes::FakeScreen::pixelAt(1280, 176));
}

TEST_F(CaptureEngineTest, ZeroTwipsPerPixelFailsBeforeAnyCopy) {
    // The rounded value is the divisor of the screen size. The engine must fail on 0 before
    // dividing and before it touches the screen.
    runtime.tppX = 0.4;  // rounds to 0
    EXPECT_THROW(engine.CaptureByMode(), forms::Failure);
    EXPECT_TRUE(screen.copies.empty());
}

TEST_F(CaptureEngineTest, WindowSourcesTakeTheWholeWindowsSizeFromTheirOwnOrigin) {
    screen.foreground = kActive;
    struct Case {
        std::int16_t mode;
        DcKind dc;
        int originX, originY;
    };
    // Mode 2 starts at the client area but keeps the frame's size, so it reaches past it.
    for (const Case c : {Case{1, DcKind::Window, 100, 50}, Case{2, DcKind::Client, 108, 80}}) {
        // Both modes ask for a copy from 0, 0; the kind of device context decides which screen
        // point that is.
        SCOPED_TRACE(c.mode);
        screen.copies.clear();
        engine.CaptureMode = c.mode;
        const capture::Picture* picture = engine.CaptureByMode();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(screen.copies.size(), 1u);
        EXPECT_EQ(screen.copies[0].window, kActive);
        EXPECT_EQ(screen.copies[0].dc, c.dc);
        EXPECT_EQ(screen.copies[0].left, 0);
        EXPECT_EQ(screen.copies[0].top, 0);
        EXPECT_EQ(picture->width(), 800);
        EXPECT_EQ(picture->height(), 600);
        EXPECT_EQ(picture->pixel(0, 0), fakes::FakeScreen::pixelAt(c.originX, c.originY));
        // In mode 2 the last pixel comes from 907, 679 on the screen, beyond the window's own edge
        // at 900, 650. In mode 1 it is 899, 649, the last pixel of the frame.
        EXPECT_EQ(picture->pixel(799, 599),
                  fakes::FakeScreen::pixelAt(c.originX + 799, c.originY + 599));
    }
}

// Any program can make a window far larger than the screen the active one: only its part on
// the screen is copied, so a repeated capture of it costs no more than the whole screen.
TEST_F(CaptureEngineTest, AnActiveWindowIsCutToTheScreen) {
    // The copy is the overlap of window and screen, told from the window's corner. A window from
    // 1800 to 2200 leaves 120 columns on a 1920 wide screen. One starting at -100 is copied from
    // its column 100, which is the screen's column 0. The last row needs offsets of two billion,
    // close to the limit of an int.
    const struct {
        const char* what;
        capture::WindowRect outer;
        int left, top, width, height;  // of the copy, from the window's top-left corner
    } cases[] = {
        {"on the screen", {100, 50, 900, 650}, 0, 0, 800, 600},
        {"20000 x 20000", {0, 0, 20000, 20000}, 0, 0, 1920, 1080},
        {"32767 x 32767 from above the left", {-100, -50, 32667, 32717}, 100, 50, 1920, 1080},
        {"over the right and bottom edges", {1800, 1000, 2200, 1300}, 0, 0, 120, 80},
        {"from two billion pixels above the left", {-2000000000, -2000000000, 1000, 1000},
         2000000000, 2000000000, 1000, 1000},
    };
    screen.foreground = kActive;
    engine.CaptureMode = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The client origin is put on the frame's corner, as mode 1 does not use it.
        screen.windows[kActive] = {c.outer, {c.outer.left, c.outer.top}};
        screen.copies.clear();
        const capture::Picture* picture = engine.CaptureByMode();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(screen.copies.size(), 1u);
        EXPECT_EQ(screen.copies[0].left, c.left);
        EXPECT_EQ(screen.copies[0].top, c.top);
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);
        // The first point of the window that is on the screen: its corner, or 0 where the corner
        // lies above or to the left.
        const int x = std::max(c.outer.left, 0), y = std::max(c.outer.top, 0);
        EXPECT_EQ(picture->pixel(0, 0), fakes::FakeScreen::pixelAt(x, y));
        EXPECT_EQ(picture->pixel(c.width - 1, c.height - 1),
                  fakes::FakeScreen::pixelAt(x + c.width - 1, y + c.height - 1));
    }
    // Wholly off the screen: nothing to copy, and the save fails.
    screen.windows[kActive] = {{3000, 0, 3800, 600}, {3008, 30}};
    screen.copies.clear();
    // With no overlap the engine returns null without asking the screen for an empty copy. Null is
    // its way of handing "nothing captured" to the save.
    EXPECT_EQ(engine.CaptureByMode(), nullptr);
    EXPECT_TRUE(screen.copies.empty());
    EXPECT_THROW(engine.SaveP(nullptr), forms::Failure);
}

TEST_F(CaptureEngineTest, SavedFileHoldsThePixelsOfTheWindow) {
    screen.foreground = kActive;
    engine.CaptureMode = 1;
    ASSERT_TRUE(automatic());
    EXPECT_EQ(engine.CaptureCount, 1);
    const fakes::BmpImage image = saved(1);
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    // Three corners are enough to notice a shifted, mirrored or upside-down image: top left at
    // 100, 50, top right at 899, 50 and bottom left at 100, 649.
    EXPECT_EQ(image.pixel(0, 0), fakes::FakeScreen::pixelAt(100, 50));
    EXPECT_EQ(image.pixel(799, 0), fakes::FakeScreen::pixelAt(899, 50));
    EXPECT_EQ(image.pixel(0, 599), fakes::FakeScreen::pixelAt(100, 649));
}

TEST_F(CaptureEngineTest, NumbersFilesFromOneInTheFolderTextUnchanged) {
    runtime.screenWidthPixels = 16;
    runtime.screenHeightPixels = 9;
    // The count starts at 0 and is raised before the name is made, so ten captures give the
    // numbers 1 to 10, without leading zeros.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(automatic());
    EXPECT_EQ(engine.CaptureCount, 10);
    EXPECT_EQ(engine.lastFileName(), "/shots/Vorlik_Cap_10.bmp");
    ASSERT_EQ(files.files.size(), 10u);
    EXPECT_TRUE(files.files.count("/shots/Vorlik_Cap_1.bmp"));
    EXPECT_TRUE(files.files.count("/shots/Vorlik_Cap_10.bmp"));
    EXPECT_EQ(saved(10).width, 16);
    EXPECT_EQ(files.temporaries, 0);
}

TEST_F(CaptureEngineTest, NamesThatExistAreSkippedAndNeverReplaced) {
    runtime.screenWidthPixels = 4;
    runtime.screenHeightPixels = 4;
    const fakes::MemoryFileStore::Bytes foreign = {'m', 'i', 'n', 'e'};
    files.files[file(1)] = foreign;
    files.files[file(2)] = foreign;
    files.files[file(4)] = foreign;

    ASSERT_TRUE(automatic());
    // The count is left at the number in fact used: 1 and 2 are taken, so the file becomes 3. The
    // next capture starts from there, finds 4 taken and becomes 5.
    EXPECT_EQ(engine.CaptureCount, 3);
    EXPECT_EQ(engine.lastFileName(), file(3));
    ASSERT_TRUE(automatic());
    EXPECT_EQ(engine.CaptureCount, 5);
    EXPECT_EQ(files.files[file(1)], foreign);
    EXPECT_EQ(files.files[file(2)], foreign);
    EXPECT_EQ(files.files[file(4)], foreign);
    EXPECT_EQ(saved(3).width, 4);
    EXPECT_EQ(saved(5).width, 4);
    EXPECT_EQ(files.created, 2);  // one encoding per capture, however many names it tries
}

TEST_F(CaptureEngineTest, FailedSavesCountWriteNothingAndLeaveAGap) {
    runtime.screenWidthPixels = 4;
    runtime.screenHeightPixels = 4;
    struct Case {
        const char* what;
        void (*fault)(fakes::MemoryFileStore&);
    };
    // A 4 x 4 picture makes a file of 54 + 4 * 12 = 102 bytes. Space for 60 therefore gives out
    // after the header, with some pixel data already written, and that partial file has to be
    // removed too.
    const Case cases[] = {
        {"missing or read-only folder", [](fakes::MemoryFileStore& f) { f.failCreate = true; }},
        {"disk full half way", [](fakes::MemoryFileStore& f) { f.spaceLeft = 60; }},
        {"close fails", [](fakes::MemoryFileStore& f) { f.failClose = true; }},
        {"rename fails", [](fakes::MemoryFileStore& f) { f.failPublish = true; }},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The engine refers to this object, so a fresh store is assigned into it. That clears the
        // fault of the previous case while the engine stays connected.
        files = fakes::MemoryFileStore{};
        c.fault(files);
        EXPECT_THROW(fakes::saveNow(engine, engine.CaptureByMode()), forms::Failure);
        // The number is used up even though the save failed, and it is not given back. After the
        // four failures here the first good file is number 5.
        EXPECT_EQ(engine.CaptureCount, ++expected);
        EXPECT_TRUE(files.files.empty());
        EXPECT_EQ(files.temporaries, 0);
    }
    files = fakes::MemoryFileStore{};
    ASSERT_TRUE(automatic());
    EXPECT_EQ(engine.lastFileName(), file(expected + 1));
}

TEST_F(CaptureEngineTest, NothingToCopyIsAFailedSave) {
    struct Case {
        const char* what;
        forms::NativeHandle foreground;
        bool failCopy;
    };
    // Handle 77 belongs to no window of the fake screen. The last case has a proper window and
    // fails only at the copy.
    const Case cases[] = {
        {"no foreground window", 0, false},
        {"the window vanished", 77, false},
        {"the screen cannot be read", kActive, true},
    };
    engine.CaptureMode = 1;
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.foreground = c.foreground;
        screen.failCopy = c.failCopy;
        // The capture itself does not throw; it returns null, and the save that gets the null
        // raises the failure.
        EXPECT_EQ(engine.CaptureByMode(), nullptr);
        EXPECT_THROW(fakes::saveNow(engine, nullptr), forms::Failure);
        // A capture that had nothing to save still uses up its number, as a failed write does.
        EXPECT_EQ(engine.CaptureCount, ++expected);
    }
    EXPECT_TRUE(files.files.empty());
    // The null is noticed before a temporary file is begun, so none has to be removed.
    EXPECT_EQ(files.created, 0);
}

TEST_F(CaptureEngineTest, RectanglesNoFileCanHoldAreRefusedBeforeCopying) {
    engine.CaptureMode = 0;
    // Rows of 210000 bytes times 70000 are about 14.7 billion bytes, more than a BMP file can
    // state as its size. The check comes before the copy, so no memory or time goes into a picture
    // that could not be saved.
    EXPECT_EQ(engine.CaptureWindow(fakes::FakeScreen::kDesktop, 0, 0, 70000, 70000), nullptr);
    EXPECT_EQ(engine.CaptureWindow(fakes::FakeScreen::kDesktop, 0, 0, -5, 10), nullptr);
    EXPECT_TRUE(screen.copies.empty());
}

TEST_F(CaptureEngineTest, CopiesReachingOffTheScreenAreBlackThere) {
    engine.CaptureMode = 0;
    const capture::Picture* picture =
        engine.CaptureWindow(fakes::FakeScreen::kDesktop, 1910, 1070, 20, 20);
    ASSERT_NE(picture, nullptr);
    // From 1910, 1070 there are ten columns and ten rows left on the 1920 x 1080 screen. Pixel 9,
    // 9 is thus the last real one, and index 10 in either direction is already outside.
    EXPECT_EQ(picture->pixel(9, 9), fakes::FakeScreen::pixelAt(1919, 1079));
    // The picture keeps the size asked for. The part without a source must be filled with 0, or it
    // would show whatever the buffer held before.
    EXPECT_EQ(picture->pixel(10, 9), 0u);
    EXPECT_EQ(picture->pixel(9, 10), 0u);
}

TEST_F(CaptureEngineTest, CountAtItsLargestFailsAndWritesNothing) {
    runtime.screenWidthPixels = 4;
    runtime.screenHeightPixels = 4;
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    engine.CaptureCount = largest;
    EXPECT_THROW(fakes::saveNow(engine, engine.CaptureByMode()), forms::Failure);
    // Raising the count would overflow, so the failure has to come before the increment. The count
    // stays put and no file is begun.
    EXPECT_EQ(engine.CaptureCount, largest);
    EXPECT_EQ(files.created, 0);

    // A skip that would pass the largest number fails too, and the temporary file goes.
    engine.CaptureCount = largest - 1;
    // The count first rises to the largest number, whose name is taken. Skipping on would
    // overflow, so the save fails at that point with the encoded file still under its temporary
    // name.
    files.files[file(largest)] = {'x'};
    EXPECT_THROW(fakes::saveNow(engine, engine.CaptureByMode()), forms::Failure);
    EXPECT_EQ(engine.CaptureCount, largest);
    // The one file left is the one put there above; the failed save neither replaced it nor added
    // another.
    EXPECT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.temporaries, 0);
}

TEST_F(CaptureEngineTest, FrontBufferSourceNumbersAndWritesTheWholeDisplay) {
    ASSERT_TRUE(d3d.InitD3D(5));
    engine.CaptureMode = 3;
    files.files[file(1)] = {'x'};
    // In this mode the null is no failure: the capture has already written its file from the front
    // buffer. Callers must not take null alone as a sign that nothing was saved.
    EXPECT_EQ(engine.CaptureByMode(), nullptr);
    // Number 1 is taken, so the front buffer source skips it by the same rule as the other
    // sources.
    EXPECT_EQ(engine.CaptureCount, 2);
    const fakes::BmpImage image = saved(2);
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
    EXPECT_EQ(image.pixel(10, 20), fakes::FakeFrontBuffer::pixelAt(10, 20) & 0xFFFFFF);

    // The caller's usual save follows each capture, also in this mode. It must accept the null
    // here without failing, raising the count or writing a second file.
    fakes::saveNow(engine, nullptr);  // has nothing to do in this mode
    EXPECT_EQ(engine.CaptureCount, 2);
    EXPECT_EQ(files.files.size(), 2u);
    EXPECT_TRUE(screen.copies.empty());
    // A window copy is refused in this mode even for a rectangle that fits on the screen.
    EXPECT_EQ(engine.CaptureWindow(fakes::FakeScreen::kDesktop, 0, 0, 10, 10), nullptr);
}

TEST_F(CaptureEngineTest, FrontBufferSourceWithoutDeviceFailsWithTheCountRisen) {
    frontBuffer.failing = {"createRoot"};
    EXPECT_FALSE(d3d.InitD3D(5));
    engine.CaptureMode = 3;
    EXPECT_FALSE(automatic());
    EXPECT_FALSE(automatic());
    // Each attempt takes its number before the missing device is noticed, so two failures leave
    // the count at 2 with no file begun.
    EXPECT_EQ(engine.CaptureCount, 2);
    EXPECT_EQ(files.created, 0);
}

TEST_F(CaptureEngineTest, RegionSelectionCopiesTheScreenAndSavesInEveryMode) {
    // The region comes from the desktop in mode 3 as well, where no device was set up here: the
    // selection does not depend on the front buffer.
    for (std::int16_t mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        engine.CaptureMode = mode;
        screen.copies.clear();
        // The selection has its own save, because the ordinary one does nothing in mode 3 and the
        // region would be lost there.
        fakes::saveSelectionNow(engine, engine.CaptureScreenRect(30, 40, 5, 6));
        ASSERT_EQ(screen.copies.size(), 1u);
        EXPECT_EQ(screen.copies[0].window, fakes::FakeScreen::kDesktop);
        EXPECT_EQ(screen.copies[0].dc, DcKind::Client);
        // The modes run from 0 and the files from 1, with one file for each mode, so mode 3 writes
        // number 4.
        const fakes::BmpImage image = saved(mode + 1);
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.pixel(0, 0), fakes::FakeScreen::pixelAt(30, 40));
    }
    // A selection without width yields null, and its save fails in mode 3 too, where the ordinary
    // save accepts a null.
    EXPECT_EQ(engine.CaptureScreenRect(0, 0, 0, 5), nullptr);
    EXPECT_THROW(fakes::saveSelectionNow(engine, nullptr), forms::Failure);
    // Four saved regions and the failed one: an empty selection uses up a number like other failed
    // saves.
    EXPECT_EQ(engine.CaptureCount, 5);
}

}  // namespace
