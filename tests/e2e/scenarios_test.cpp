// The automatic-capture scenarios, run against every driver of the program: real input,
// checked on the files written and the windows on the screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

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

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The numbers of the capture files among names, in the order listed; other files (a
// temporary file being written) are left out.
std::vector<int> captureNumbers(const std::vector<std::string>& names) {
    static const std::regex capture(R"(Vorlik_Cap_(\d+)\.bmp)");
    std::vector<int> numbers;
    for (const auto& name : names) {
        std::smatch match;
        if (std::regex_match(name, match, capture)) numbers.push_back(std::stoi(match[1]));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void expectSamePixels(const Pixels& file, const Pixels& screen) {
    ASSERT_EQ(file.width, screen.width);
    ASSERT_EQ(file.height, screen.height);
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < file.rgb.size(); ++i) {
        if (file.rgb[i] != screen.rgb[i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first difference at (" << first % file.width << ", "
                             << first / file.width << "): file " << std::hex << file.rgb[first]
                             << ", screen " << screen.rgb[first];
}

// The picture shows the known pixels window's client area with its top-left corner at
// (left, top): the screen really held what the test put there.
void expectKnownPixels(const Pixels& picture, int left, int top, const Rect& client) {
    std::size_t differing = 0;
    for (int y = 0; y < client.height; ++y) {
        for (int x = 0; x < client.width; ++x) {
            if (picture.at(left + x, top + y) != KnownPixelsWindow::colourAt(x, y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0u) << "the known pixels are not in the picture";
}

class GrabScenarios : public DriverScenario<GrabScenarios> {
  protected:
    void SetUp() override { startWithKnownPixels(true); }

    WindowState known() { return grab_->window(KnownPixelsWindow::kTitle).value_or(WindowState{}); }
    Pixels wholeScreen() {
        return session_->readScreen({0, 0, XSession::kWidth, XSession::kHeight});
    }
    // The screen once it has stopped changing: after the main window hides, the window
    // manager repaints the window that takes the focus, later on a loaded machine.
    Pixels settledScreen() {
        Pixels screen = wholeScreen();
        for (int read = 0; read < 10; ++read) {
            sleepMs(300);
            Pixels again = wholeScreen();
            if (again.rgb == screen.rgb) break;
            screen = std::move(again);
        }
        return screen;
    }
};

// Centred by its frame on Windows; on X11 by its client area, which the program places
// before the window manager adds its title bar above it.
TEST_P(GrabScenarios, MainWindowAppearsCentred) {
    const WindowState window = main();
    const auto centred = [](const Rect& r) {
        return std::abs(r.x + r.width / 2 - XSession::kWidth / 2) <= 1 &&
               std::abs(r.y + r.height / 2 - XSession::kHeight / 2) <= 1;
    };
    const Rect& frame = window.frame;
    EXPECT_TRUE(centred(frame) || centred(window.client))
        << "frame at " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
}

TEST_P(GrabScenarios, OnceSavesTheWholeScreenTwoSecondsLater) {
    TempFolder out;
    enterText(place::P, grab_->folderText(out.slash()));
    const auto start = Clock::now();
    click(place::Command2);

    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    sleepMs(600);
    const Pixels screen = wholeScreen();
    const std::string file = out.slash() + "Vorlik_Cap_1.bmp";
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); })) << "no capture file";
    // Never before the 2 s; how much later is up to the machine's load.
    EXPECT_GE(secondsSince(start), 1.9);

    const Pixels picture = readBmp(file);
    expectSamePixels(picture, screen);
    const Rect client = known().client;
    expectKnownPixels(picture, client.x, client.y, client);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
        << "the main window did not come back";
    const std::string saved = "已保存到:Vorlik_Cap_1.bmp";
    EXPECT_TRUE(waitFor(kEventually, [&] { return grab_->statusText() == saved; }))
        << "the status line reads " << grab_->statusText().value_or("nothing");
    sleepMs(500);
    EXPECT_EQ(captureNumbers(out.files()), std::vector<int>{1});
    EXPECT_EQ(out.files().size(), 1u) << "a file other than the capture was left";
}

TEST_P(GrabScenarios, RepeatedCaptureWritesARisingSeriesWhileHidden) {
    TempFolder out;
    enterText(place::P, grab_->folderText(out.slash()));
    tick(place::Check1);
    enterText(place::Text1, "100");
    click(place::Command2);

    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    const Pixels screen = settledScreen();
    // A capture begun after the screen settled shows what it holds.
    const std::size_t settled = captureNumbers(out.files()).size() + 2;
    std::size_t early = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < 1.6) {
        ASSERT_FALSE(mainShown()) << "the main window came back during repeated capture";
        if (early == 0 && secondsSince(start) > 0.7) early = captureNumbers(out.files()).size();
        sleepMs(50);
    }
    const auto numbers = captureNumbers(out.files());
    EXPECT_GE(numbers.size(), 5u);
    EXPECT_GT(numbers.size(), early) << "the series stopped rising";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], static_cast<int>(i + 1)) << "the numbers are not 1, 2, 3, ...";
    }
    ASSERT_GE(numbers.size(), settled);
    expectSamePixels(readBmp(out.slash() + "Vorlik_Cap_" + std::to_string(settled) + ".bmp"),
                     screen);

    input_->key(XK_F11);
    EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); })) << "F11 did not show the window";
    sleepMs(400);
    const auto stopped = captureNumbers(out.files()).size();
    sleepMs(600);
    EXPECT_EQ(captureNumbers(out.files()).size(), stopped) << "F11 did not stop the capture";
    // The line was written at the start and names the file before it: none in this run.
    EXPECT_EQ(grab_->statusText().value_or("nothing"), "已保存到:Vorlik_Cap_0.bmp");
}

TEST_P(GrabScenarios, ActiveWindowSavesThatWindowWithItsFrame) {
    TempFolder out;
    enterText(place::P, grab_->folderText(out.slash()));
    tick(place::Op1);
    click(place::Command2);

    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    grab_->activate(KnownPixelsWindow::kTitle);
    ASSERT_TRUE(waitFor(kEventually, [&] { return known().active; }));
    // The frame is drawn in its active colours before the picture to compare is taken.
    sleepMs(300);
    const Rect frame = known().frame;
    const Pixels expected = session_->readScreen(frame);
    const std::string file = out.slash() + "Vorlik_Cap_1.bmp";
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); })) << "no capture file";

    const Pixels picture = readBmp(file);
    const Rect client = known().client;
    EXPECT_GT(picture.width, client.width) << "the frame is missing";
    EXPECT_GT(picture.height, client.height) << "the frame is missing";
    expectSamePixels(picture, expected);
    expectKnownPixels(picture, client.x - frame.x, client.y - frame.y, client);
}

TEST_P(GrabScenarios, MissingFolderShowsTheMessageAndWritesNothing) {
    TempFolder out;
    const std::string missing = out.slash() + "missing/";
    enterText(place::P, grab_->folderText(missing));
    click(place::Command2);

    std::optional<std::string> text;
    ASSERT_TRUE(waitFor(kEventually, [&] { return (text = grab_->messageText()).has_value(); }))
        << "no message box";
    if (!text->empty()) {
        EXPECT_EQ(*text, "文件夹" + grab_->folderText(missing) + "不存在!");
    }
    EXPECT_TRUE(mainShown());
    sleepMs(2500);
    EXPECT_TRUE(out.files().empty());
    EXPECT_FALSE(exists(missing));

    input_->key(XK_Return);
    EXPECT_TRUE(waitFor(kEventually, [&] { return !grab_->messageText(); }));
    EXPECT_TRUE(grab_->running());
}

TEST_P(GrabScenarios, ClosingStoresTheSettingsAndTheNextRunUsesThem) {
    TempFolder out;
    const std::string folder = grab_->folderText(out.slash());
    enterText(place::P, folder);
    tick(place::Op1);
    grab_->requestClose(kMainTitle);
    ASSERT_EQ(grab_->waitForExit(10), 0) << "grab did not end cleanly when its window closed";
    EXPECT_EQ(grab_->storedSetting("Form1", "P"), folder);
    EXPECT_EQ(grab_->storedSetting("Form1", "Op1"), "True");
    EXPECT_EQ(grab_->storedSetting("Form1", "Op0"), "False");

    grab_->start(*session_, home_.path());
    client_ = main().client;
    click(place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    grab_->activate(KnownPixelsWindow::kTitle);
    const std::string file = out.slash() + "Vorlik_Cap_1.bmp";
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); }))
        << "the stored folder was not used";
    // The stored source, the active window, not the whole screen.
    EXPECT_LT(readBmp(file).width, XSession::kWidth);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GrabScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
