// The real grab in a headless sway session: keys from wtype, the pointer from a virtual
// pointer, and grim as the independent reading of the screen (each output's own frame where grim
// resamples).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "session_case.h"
#include "session_tools.h"

namespace wayland_e2e {
namespace {

constexpr std::uint32_t Red = 0xFF0000;
constexpr int LayoutWidth = 1280;
constexpr int LayoutHeight = 720;

// The picture with a square around the pointer blacked out: sway draws the pointer into
// what grim reads once one is there.
Image withoutPointer(Image image, int x, int y) {
    constexpr int Reach = 32;
    for (int row = std::max(0, y - Reach); row < std::min(image.height, y + Reach); ++row) {
        for (int column = std::max(0, x - Reach); column < std::min(image.width, x + Reach);
             ++column) {
            image.pixels[static_cast<std::size_t>(row) * image.width + column] = 0;
        }
    }
    return image;
}

Rect rectOf(const QJsonObject& box) {
    return {box.value("x").toInt(), box.value("y").toInt(), box.value("width").toInt(),
            box.value("height").toInt()};
}

class SwayScenarios : public SessionCase {
  protected:
    SwayScenarios() : SessionCase("sway") {}

    void SetUp() override {
        if (!std::getenv("SWAYSOCK") || !std::getenv("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "not run: no sway session (these tests run through sway_session.sh)";
        }
        ASSERT_NO_FATAL_FAILURE(SessionCase::SetUp());
        // The seat has a pointer only once this exists; clients started later bind it from
        // their start, and so miss none of its first events.
        pointer_ = std::make_unique<Child>(std::vector<std::string>{GRAB_VIRTUAL_POINTER});
        ASSERT_TRUE(waitFor(kEventually, [] {
            const auto inputs = run({"swaymsg", "-r", "-t", "get_inputs"});
            return inputs && inputs->find("\"pointer\"") != std::string::npos;
        }));
    }

    void startGrab(const std::string& settings, const std::vector<std::string>& environment = {}) {
        writeSettings(settings);
        launchGrab(environment);
        // Up to 30 s: on a loaded machine a start that wakes the desktop portal's services
        // shares two cores with them.
        ASSERT_TRUE(waitFor(30, [] {
            const auto window = swayWindow("app_id", "grab");
            return window && window->value("focused").toBool();
        })) << "grab's main window did not come up focused";
        // A first frame drawn, and the screen still with grab focused: the other windows'
        // borders are redrawn for the focus change, which a picture taken now must show.
        ASSERT_TRUE(waitFor(30, [] {
            const auto shot = grim();
            if (!shot || shot->pixel(shot->width / 2, shot->height / 2) == 0) return false;
            const auto window = swayWindow("app_id", "grab");
            const auto again = grim();
            return window && window->value("focused").toBool() && again &&
                   firstDifference(*shot, *again).empty();
        })) << "the screen did not settle with grab's window focused";
    }

    // Until the pattern has been drawn at Qt's device-pixel ratio and in the tile sway gives
    // it. Qt draws a new window once at a size of its own (640x480) and again in its tile;
    // at a fractional scale sway resamples each drawing differently, so a picture of the
    // screen read before the last one does not last.
    void waitForPatternInItsTile(const std::string& ratio) {
        std::string drawn;
        ASSERT_TRUE(waitFor(kEventually, [&] {
            while (const auto line = pattern_->line(0.01)) {
                if (line->rfind("at ", 0) == 0) drawn = *line;
            }
            const auto window = swayWindow("app_id", "grab-test-pattern");
            if (!window) return false;
            const Rect tile = rectOf(window->value("window_rect").toObject());
            return drawn == "at " + ratio + " " + std::to_string(tile.width) + "x" +
                                std::to_string(tile.height);
        })) << "the pattern was last drawn " << drawn;
    }

    // Shown and full screen on its output, so the pointer is over it.
    static bool overlayShown() {
        const auto overlay = swayWindow("name", "grab selection");
        return overlay && overlay->value("visible").toBool() &&
               overlay->value("fullscreen_mode").toInt() == 1;
    }

    // The screen once the focus is on appId and two readings agree.
    std::optional<Image> settledScreen(const std::string& appId) {
        std::optional<Image> screen;
        const bool settled = waitFor(5, [&] {
            const auto window = swayWindow("app_id", appId);
            if (!window || !window->value("focused").toBool()) return false;
            screen = screen_();
            const auto again = screen_();
            return screen && again && firstDifference(*screen, *again).empty();
        });
        return settled ? screen : std::nullopt;
    }

    struct ScreenAndFile {
        std::optional<Image> screen;  // settled, while grab's window was hidden
        std::optional<Image> saved;
    };

    // After a selection has saved: once the overlay is gone and grab's window has the focus
    // again, 开始抓取 (Alt+S) takes a once capture, saved as capture `number`.
    ScreenAndFile onceAfterTheSelection(int number) {
        const bool back = waitFor(kEventually, [] {
            const auto window = swayWindow("app_id", "grab");
            return !overlayShown() && window && window->value("focused").toBool();
        });
        if (!back || !type({"-M", "alt", "s", "-m", "alt"})) return {};
        auto screen = settledScreen("grab-test-pattern");
        return {std::move(screen), capture(number)};
    }

    void beginSelection(double timeoutSeconds = 10) {
        ASSERT_TRUE(type({"-k", "F9"}));
        ASSERT_TRUE(waitFor(timeoutSeconds, overlayShown))
            << "F9 showed no selection overlay; grab focused: "
            << (swayWindow("app_id", "grab")
                    ? swayWindow("app_id", "grab")->value("focused").toBool()
                    : false)
            << "; " << errors();
    }

    void pointer(const std::string& command) {
        pointer_->send(command);
        ASSERT_TRUE(pointer_->waitForLine("ok", 5))
            << "the virtual pointer did not take " << command;
    }
    void moveTo(int x, int y) {
        pointer("move " + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(layoutWidth_) + " " + std::to_string(layoutHeight_));
    }

    // The pointer moved to (x, y), in layout units, until the overlay outlines rect, in
    // device pixels.
    void dragTo(int x, int y, const Rect& rect) {
        const Dragging dragging{[&](int toX, int toY) { moveTo(toX, toY); }, screen_, scale_, 1};
        ASSERT_TRUE(dragUntilOutlined(dragging, x, y, rect)) << "no red outline around " << rect;
    }

    // A press at from, then the drag to `to` until the overlay outlines rect.
    void pressAndDrag(Point from, Point to, const Rect& rect) {
        moveTo(from.x, from.y);
        pointer("down");
        dragTo(to.x, to.y, rect);
    }

    // A selection dragged from `from` to `to` shows the frozen picture with the outline
    // around region on whole device pixels, and saves region of before as capture 1.
    void expectExactSelection(Point from, Point to, const Image& before, const Rect& region);

    // Capture `number` holds region of the picture before.
    void expectRegionSaved(int number, const Image& before, const Rect& region) {
        const auto saved = capture(number);
        ASSERT_TRUE(saved) << errors();
        EXPECT_EQ(firstDifference(*saved, before.crop(region)), "");
    }

    // A click at a place in the main window, in pixels from its client corner.
    void clickInMain(int x, int y) {
        const auto main = swayWindow("app_id", "grab");
        ASSERT_TRUE(main) << "no main window";
        const Rect rect = rectOf(main->value("rect").toObject());
        const Rect content = rectOf(main->value("window_rect").toObject());
        moveTo(rect.x + content.x + x, rect.y + content.y + y);
        pointer("down");
        pointer("up");
    }

    // A picker named title shows with the focus, floating over the main window rather than
    // tiled into the desktop, takes the typed answer and goes; then the main window has the
    // focus again.
    void answerPicker(const std::string& title, const std::string& answer) {
        std::optional<QJsonObject> picker;
        ASSERT_TRUE(waitFor(kEventually, [&] {
            picker = swayWindow("name", title);
            return picker && picker->value("visible").toBool() &&
                   picker->value("focused").toBool();
        })) << "no focused window " << title;
        EXPECT_EQ(picker->value("type").toString().toStdString(), "floating_con")
            << title << " is not a dialog of the main window";
        const auto closed = [&] {
            const auto main = swayWindow("app_id", "grab");
            return !swayWindow("name", title) && main && main->value("focused").toBool();
        };
        // Keys that come before a loaded grab has put its own focus into the picker are
        // lost: the answer is typed again, over what was typed, while the picker keeps the
        // focus.
        ASSERT_TRUE(waitFor(kEventually, [&] {
            const auto still = swayWindow("name", title);
            if (still && still->value("focused").toBool()) {
                type({"-M", "ctrl", "a", "-m", "ctrl"});
                type({answer});
                type({"-k", "Return"});
            }
            return waitFor(2, closed);
        })) << title << " stayed, or the main window did not get the focus back";
    }

    // Sets the outputs by a sway command, once the screen is as big as it makes it.
    void layOut(const std::string& command, int width, int height) {
        ASSERT_TRUE(swayCommand(command));
        ASSERT_TRUE(waitFor(kEventually, [&] {
            const auto shot = grim();
            return shot && shot->width == width && shot->height == height;
        })) << "the screen did not become " << width << "x" << height;
        layoutWidth_ = width;
        layoutHeight_ = height;
    }

    // The stored text of an entry of the main window's section.
    std::optional<std::string> stored(const std::string& key) const {
        std::ifstream file(settingsPath());
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        }
        return std::nullopt;
    }

    int layoutWidth_ = LayoutWidth;
    int layoutHeight_ = LayoutHeight;
    int scale_ = 1;  // device pixels per logical unit
    // The screen in grab's desktop pixels; grim's own picture where all outputs share a scale.
    std::function<std::optional<Image>()> screen_ = [] { return grim(); };
    std::unique_ptr<Child> pointer_;
};

TEST_F(SwayScenarios, OnceWholeScreenEqualsTheScreenWithoutTheMainWindow) {
    startPattern();
    startGrab("Check1=0\nOp0=true\n");
    ASSERT_TRUE(type({"-M", "alt", "s", "-m", "alt"}));  // 开始抓取(2s后)
    ASSERT_TRUE(waitFor(kEventually, [] {
        const auto window = swayWindow("app_id", "grab");
        return !window || !window->value("visible").toBool();
    })) << "the main window did not hide";
    // The pattern has the focus and the screen holds still until the capture.
    const auto screen = settledScreen("grab-test-pattern");
    ASSERT_TRUE(screen);
    const auto saved = capture(1);
    ASSERT_TRUE(saved) << errors();
    EXPECT_EQ(firstDifference(*saved, *screen), "");
    EXPECT_TRUE(waitFor(kEventually, [] { return swayWindow("app_id", "grab").has_value(); }))
        << "the main window did not come back";
}

TEST_F(SwayScenarios, OnceActiveWindowIsTheFocusedWindowWithItsTitleBar) {
    startPattern();
    startGrab("Check1=0\nOp1=true\n");
    ASSERT_TRUE(type({"-M", "alt", "s", "-m", "alt"}));
    std::optional<QJsonObject> focused;
    ASSERT_TRUE(waitFor(kEventually, [&] {
        focused = swayWindow("app_id", "grab-test-pattern");
        return focused && focused->value("focused").toBool() && !swayWindow("app_id", "grab");
    })) << "the pattern window did not take the focus; files: " << files().size() << "; "
        << errors();
    const Rect rect = rectOf(focused->value("rect").toObject());
    const int title = focused->value("deco_rect").toObject().value("height").toInt();
    ASSERT_GT(title, 0);
    const Rect outer{rect.x, rect.y - title, rect.width, rect.height + title};
    const auto screen = grim();
    ASSERT_TRUE(screen);
    const auto saved = capture(1);
    ASSERT_TRUE(saved) << errors();
    EXPECT_EQ(firstDifference(*saved, screen->crop(outer)), "");
}

TEST_F(SwayScenarios, RepeatedCapturesAreEachTheWholeScreen) {
    startPattern();
    startGrab("Check1=1\nText1=100\nOp0=true\n");
    ASSERT_TRUE(type({"-M", "alt", "s", "-m", "alt"}));
    // Compared once the focus has moved to the pattern and sway has drawn its title so.
    const auto screen = settledScreen("grab-test-pattern");
    ASSERT_TRUE(screen);
    const int before = static_cast<int>(files().size());
    ASSERT_TRUE(capture(before + 3)) << errors();
    grab_->stop();
    for (int number = before + 1; number <= before + 3; ++number) {
        const auto saved = capture(number, 0);
        ASSERT_TRUE(saved) << number;
        EXPECT_EQ(firstDifference(*saved, *screen), "") << "capture " << number;
    }
}

// Faster than the output refreshes, each capture still waits for a frame of its own: none is
// lost, and once the screen has changed no file shows it as it was. The files are checked
// and removed as they come (some 60 a second), so they never pile up.
TEST_F(SwayScenarios, RepeatedFasterThanTheRefreshSavesTheLatestFrameEachTime) {
    // A small screen: each of the files, some 60 a second, is read in full, which a loaded
    // machine does not keep up with at 1280x720.
    layOut("output HEADLESS-1 resolution 320x180", 320, 180);
    startPattern();
    startGrab("Check1=1\nText1=5\nOp0=true\n");
    // sway draws the pointer into some frames and not others: it rests in a corner, left out.
    const int pointerX = layoutWidth_ - 1;
    const int pointerY = layoutHeight_ - 1;
    moveTo(pointerX, pointerY);
    const auto bare = [&](std::optional<Image> image) {
        if (image) image = withoutPointer(std::move(*image), pointerX, pointerY);
        return image;
    };
    std::map<int, char> shown;  // by capture number: 'A' or 'B', the pictures below; '?'
    std::optional<Image> a;
    std::optional<Image> b;
    const auto numberOf = [](const std::string& name) {
        const std::string prefix = "Vorlik_Cap_";
        return name.rfind(prefix, 0) == 0 ? std::atoi(name.c_str() + prefix.size()) : 0;
    };
    // A bounded share of the files each time, so the waits around it keep their time.
    const auto sweep = [&] {
        int taken = 0;
        for (const std::string& name : files()) {
            const int number = numberOf(name);
            if (number == 0) continue;
            if (++taken > 30) return;
            const auto saved = bare(readBmpFile(out_ + name));
            char seen = '?';
            if (saved && a && saved->pixels == a->pixels) seen = 'A';
            if (saved && b && saved->pixels == b->pixels) seen = 'B';
            shown[number] = seen;
            std::filesystem::remove(out_ + name);
        }
    };
    const auto highestSwept = [&] { return shown.empty() ? 0 : shown.rbegin()->first; };
    // The highest number named so far, read from the folder without waiting for the sweep.
    const auto named = [&] {
        int highest = highestSwept();
        for (const std::string& name : files()) highest = std::max(highest, numberOf(name));
        return highest;
    };
    // The screen once two readings agree and it is not other; the files taken meanwhile.
    const auto settle = [&](const std::optional<Image>& other) {
        std::optional<Image> screen;
        const bool settled = waitFor(kEventually, [&] {
            sweep();
            const auto window = swayWindow("app_id", "grab-test-pattern");
            if (!window || !window->value("focused").toBool()) return false;
            screen = bare(grim());
            const auto again = bare(grim());
            return screen && again && screen->pixels == again->pixels &&
                   (!other || screen->pixels != other->pixels);
        });
        return settled ? screen : std::nullopt;
    };
    const auto sweepUntil = [&](int number) {
        return waitFor(kEventually, [&] {
            sweep();
            return highestSwept() >= number;
        });
    };
    // Captures taken before a change showed may still be in flight when it shows: two with
    // the writer and one being read.
    constexpr int InFlight = 3;

    ASSERT_TRUE(type({"-M", "alt", "s", "-m", "alt"}));
    a = settle(std::nullopt);
    ASSERT_TRUE(a) << "the screen did not hold still";
    const int settledA = named();
    ASSERT_TRUE(sweepUntil(settledA + InFlight + 4)) << errors();
    pattern_->send("flip");
    b = settle(a);
    ASSERT_TRUE(b) << "the pattern did not flip";
    const int showsB = named();
    ASSERT_TRUE(sweepUntil(showsB + InFlight + 5)) << errors();
    const int beforeFlipBack = named();
    pattern_->send("flip");
    ASSERT_TRUE(settle(b)) << "the pattern did not flip back";
    const int showsA = named();
    ASSERT_TRUE(sweepUntil(showsA + InFlight + 5)) << errors();
    grab_->stop();
    // Under load hundreds of files may wait here, each read in full; a sweep that stops
    // taking them is told apart from a slow one.
    const bool swept = waitFor(60, [&] {
        sweep();
        return files().empty();
    });
    std::string left;
    for (const std::string& name : files()) left += name + " ";
    ASSERT_TRUE(swept) << "left in the folder: " << left;

    // Every number came, and from the settled screen on each file is one of the two whole
    // pictures, the newer one once it showed, and the picture changes only at the two flips.
    EXPECT_EQ(static_cast<int>(shown.size()), highestSwept()) << "captures are missing";
    std::string sequence;
    for (const auto& [number, seen] : shown) {
        if (number <= settledA + InFlight) continue;
        sequence += seen;
        if (number > showsB + InFlight && number <= beforeFlipBack) {
            EXPECT_EQ(seen, 'B') << "capture " << number << " after the pattern flipped";
        } else if (number > showsA + InFlight) {
            EXPECT_EQ(seen, 'A') << "capture " << number << " after the pattern flipped back";
        } else {
            EXPECT_NE(seen, '?') << "capture " << number << " is neither picture";
        }
    }
    int changes = 0;
    for (std::size_t i = 1; i < sequence.size(); ++i) changes += sequence[i] != sequence[i - 1];
    EXPECT_EQ(changes, 2) << "pictures in capture order from " << settledA + InFlight + 1 << ": "
                          << sequence;
}

// The drags of a region selection and the rectangle each saves.
struct RegionCase {
    const char* name;
    const char* modifier;  // held during the last move and the release; "" for none
    int toX, toY;          // the last move
    Rect saved;
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

class SwayRegion : public SwayScenarios, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(SwayRegion, SavesTheRectangleFromThePictureFrozenAtF9) {
    const RegionCase& c = GetParam();
    startPattern();
    startGrab("Check1=0\n");
    const auto before = grim();
    ASSERT_TRUE(before);
    beginSelection();
    // The live screen changes; the selection must not.
    pattern_->send("flip");
    pressAndDrag({100, 100}, {300, 250}, {100, 100, 200, 150});
    // Pressed, and held after wtype has ended: the compositor sent it before any later move.
    if (*c.modifier) {
        ASSERT_TRUE(type({"-M", c.modifier}));
    }
    dragTo(c.toX, c.toY, c.saved);
    const auto shown = grim();
    ASSERT_TRUE(shown);
    pointer("up");
    if (*c.modifier) {
        ASSERT_TRUE(type({"-m", c.modifier}));
    }
    expectRegionSaved(1, *before, c.saved);
    // The overlay showed the frozen picture inside the outline too.
    EXPECT_EQ(firstDifference(withoutPointer(*shown, c.toX, c.toY).crop(c.saved),
                              withoutPointer(*before, c.toX, c.toY).crop(c.saved)),
              "");
    EXPECT_TRUE(waitFor(kEventually, [] { return !overlayShown(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, SwayRegion,
    ::testing::Values(RegionCase{"Plain", "", 300, 250, {100, 100, 200, 150}},
                      RegionCase{"ShiftSquares", "shift", 300, 250, {100, 100, 200, 200}},
                      RegionCase{"CtrlMoves", "ctrl", 400, 300, {400, 300, 200, 150}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwayScenarios, RightReleaseAndSecondF9CancelWithoutAFile) {
    startPattern();
    startGrab("Check1=0\n");
    beginSelection();
    pressAndDrag({100, 100}, {300, 250}, {100, 100, 200, 150});
    pointer("rdown");
    pointer("rup");
    ASSERT_TRUE(waitFor(kEventually, [] { return !overlayShown(); }))
        << "right release did not cancel";
    pointer("up");

    beginSelection();
    ASSERT_TRUE(type({"-k", "F9"}));
    ASSERT_TRUE(waitFor(kEventually, [] { return !overlayShown(); }))
        << "a second F9 did not cancel";

    // A selection after both saves the first file.
    const auto before = grim();
    ASSERT_TRUE(before);
    beginSelection();
    pressAndDrag({10, 20}, {60, 50}, {10, 20, 50, 30});
    pointer("up");
    ASSERT_NO_FATAL_FAILURE(expectRegionSaved(1, *before, {10, 20, 50, 30}));
    EXPECT_EQ(files(), std::vector<std::string>{"Vorlik_Cap_1.bmp"});
}

// Output 2 sits lower than output 1: above it, right of output 1, is no screen at all.
TEST_F(SwayScenarios, TwoOutputsAreStitchedInLayoutPixels) {
    ASSERT_TRUE(swayCommand("create_output"));
    layOut("output HEADLESS-2 resolution 800x600 position 1280 200", 2080, 800);
    startPattern();
    startGrab("Check1=0\nOp0=true\n");
    // A region across both outputs and the gap, from the frozen picture of both.
    const auto before = grim();
    ASSERT_TRUE(before);
    beginSelection();
    pressAndDrag({1200, 100}, {1400, 350}, {1200, 100, 200, 250});
    pointer("up");
    ASSERT_NO_FATAL_FAILURE(expectRegionSaved(1, *before, {1200, 100, 200, 250}));
    EXPECT_EQ(capture(1)->pixel(150, 50), 0u) << "where no output is, the picture is black";

    // The whole screen is the output at the layout's origin.
    const auto once = onceAfterTheSelection(2);
    ASSERT_TRUE(once.screen && once.saved) << errors();
    EXPECT_EQ(firstDifference(*once.saved, once.screen->crop(0, 0, 1280, 720)), "");
}

// At scale 2 the pointer moves in logical units; the saved region and its outline are in
// device pixels, read from the picture frozen at F9.
TEST_F(SwayScenarios, ScaledOutputSavesDevicePixels) {
    ASSERT_TRUE(swayCommand("output HEADLESS-1 scale 2"));
    ASSERT_TRUE(waitFor(kEventually, [] {
        const auto outputs = run({"swaymsg", "-r", "-t", "get_outputs"});
        return outputs && outputs->find("\"scale\": 2.0") != std::string::npos;
    }));
    layoutWidth_ = LayoutWidth / 2;
    layoutHeight_ = LayoutHeight / 2;
    scale_ = 2;
    startPattern();
    startGrab("Check1=0\n");
    const auto before = grim();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->width, LayoutWidth) << "grim reads device pixels";
    beginSelection();
    pressAndDrag({50, 50}, {150, 125}, {100, 100, 200, 150});
    pointer("up");
    expectRegionSaved(1, *before, {100, 100, 200, 150});
}

// An output's pixels as it holds them. grim draws a picture at the output's logical size
// times its scale, at 1.5 (853.33 units wide) not a whole number of pixels, and resamples
// what the output shows into it.
std::optional<Image> outputPixels(const std::string& name) {
    return ppmFrom({GRAB_SCREENCOPY_FRAME, name});
}

// Each output's own pixels at their places in grab's desktop.
std::optional<Image> devicePixels(const std::vector<std::pair<std::string, Rect>>& outputs) {
    Image desktop;
    for (const auto& [name, place] : outputs) {
        desktop.width = std::max(desktop.width, place.x + place.width);
        desktop.height = std::max(desktop.height, place.y + place.height);
    }
    desktop.pixels.assign(static_cast<std::size_t>(desktop.width) * desktop.height, 0);
    for (const auto& [name, place] : outputs) {
        const auto shot = outputPixels(name);
        if (!shot || shot->width != place.width || shot->height != place.height) return std::nullopt;
        for (int y = 0; y < shot->height; ++y) {
            std::copy_n(&shot->pixels[static_cast<std::size_t>(y) * shot->width], shot->width,
                        &desktop.pixels[static_cast<std::size_t>(place.y + y) * desktop.width +
                                        place.x]);
        }
    }
    return desktop;
}

// The outline shown around region lies on whole device pixels: each edge's middle is red,
// and the pixel next to it inside is the frozen picture's own, neither faded nor moved.
void expectOutlineInDevicePixels(const Image& shown, const Image& frozen, const Rect& r) {
    struct Edge {
        const char* name;
        int x, y;          // on the outline
        int insideX, insideY;
    };
    const int midX = r.x + r.width / 2;
    const int midY = r.y + r.height / 2;
    const Edge edges[] = {{"left", r.x - 1, midY, r.x, midY},
                          {"right", r.x + r.width, midY, r.x + r.width - 1, midY},
                          {"top", midX, r.y - 1, midX, r.y},
                          {"bottom", midX, r.y + r.height, midX, r.y + r.height - 1}};
    for (const Edge& e : edges) {
        EXPECT_EQ(shown.pixel(e.x, e.y), Red) << e.name << " edge at " << e.x << "," << e.y;
        EXPECT_EQ(shown.pixel(e.insideX, e.insideY), frozen.pixel(e.insideX, e.insideY))
            << "inside the " << e.name << " edge at " << e.insideX << "," << e.insideY;
    }
    // Above the pointer, at the region's bottom-right corner, the overlay shows the frozen
    // picture pixel for pixel.
    constexpr int PointerReach = 64;
    const Rect abovePointer{r.x, r.y, r.width, r.height - PointerReach};
    EXPECT_EQ(firstDifference(shown.crop(abovePointer), frozen.crop(abovePointer)), "");
}

void SwayScenarios::expectExactSelection(Point from, Point to, const Image& before,
                                         const Rect& region) {
    pressAndDrag(from, to, region);
    const auto shown = screen_();
    ASSERT_TRUE(shown);
    expectOutlineInDevicePixels(*shown, before, region);
    pointer("up");
    expectRegionSaved(1, before, region);
}

// Outputs of mixed scales side by side: the pointer moves in logical units, the outputs touch
// in device pixels, and a region over their edge holds each one's own pixels, its outline on
// each output's own device pixels.
struct MixedCase {
    const char* name;
    const char* scale;  // of the output on the right, 800x600
    int logicalWidth;   // of that output
    Rect region;        // dragged from logical (1200, 100) to (1380, 200)
};

void PrintTo(const MixedCase& c, std::ostream* out) { *out << c.name; }

class SwayMixedScales : public SwayScenarios, public ::testing::WithParamInterface<MixedCase> {};

TEST_P(SwayMixedScales, TouchInDevicePixels) {
    const MixedCase& c = GetParam();
    ASSERT_TRUE(swayCommand("create_output"));
    ASSERT_TRUE(swayCommand(std::string("output HEADLESS-2 resolution 800x600 position 1280 0 scale ") +
                            c.scale));
    const std::vector<std::pair<std::string, Rect>> outputs{
        {"HEADLESS-1", {0, 0, 1280, 720}}, {"HEADLESS-2", {1280, 0, 800, 600}}};
    screen_ = [outputs] { return devicePixels(outputs); };
    ASSERT_TRUE(waitFor(kEventually, [&] { return screen_().has_value(); }));
    layoutWidth_ = 1280 + c.logicalWidth;
    scale_ = 2;
    startPattern();
    waitForPatternInItsTile("1");
    startGrab("Check1=0\n");
    const auto before = settledScreen("grab");
    ASSERT_TRUE(before);
    beginSelection();
    expectExactSelection({1200, 100}, {1380, 200}, *before, c.region);
}

// (1380, 200) is (100, 200) on the second output: at 2 device pixel (1280 + 200, 400), at 1.5
// (1280 + 150, 300), 800 pixels over 533 units.
INSTANTIATE_TEST_SUITE_P(
    Outputs, SwayMixedScales,
    ::testing::Values(MixedCase{"OneAndTwo", "2", 400, {1200, 100, 280, 300}},
                      MixedCase{"OneAndOneAndAHalf", "1.5", 533, {1200, 100, 230, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// sway's description of an output, by name.
std::optional<QJsonObject> swayOutput(const std::string& name) {
    const auto text = run({"swaymsg", "-r", "-t", "get_outputs"});
    if (!text) return std::nullopt;
    for (const QJsonValue output : QJsonDocument::fromJson(QByteArray::fromStdString(*text)).array()) {
        if (output.toObject().value("name").toString().toStdString() == name) return output.toObject();
    }
    return std::nullopt;
}

// One output at a fractional scale, which Qt 6.4 draws at the next whole scale: the region
// saved and the overlay shown are in the output's device pixels, read from the frame frozen at
// F9.
struct FractionalCase {
    const char* name;
    const char* scale;
    int logicalWidth, logicalHeight;  // of the 1280x720 output
    Rect region;                      // dragged from logical (100, 100) to (250, 250)
    bool wholeUnits;                  // 1280 pixels are a whole number of units: grim is exact
};

void PrintTo(const FractionalCase& c, std::ostream* out) { *out << c.name; }

class SwayFractionalScale : public SwayScenarios,
                            public ::testing::WithParamInterface<FractionalCase> {};

TEST_P(SwayFractionalScale, SavesAndOutlinesDevicePixels) {
    const FractionalCase& c = GetParam();
    ASSERT_TRUE(swayCommand(std::string("output HEADLESS-1 scale ") + c.scale));
    ASSERT_TRUE(waitFor(kEventually, [&] {
        const auto output = swayOutput("HEADLESS-1");
        return output && output->value("rect").toObject().value("width").toInt() == c.logicalWidth;
    }));
    layoutWidth_ = c.logicalWidth;
    layoutHeight_ = c.logicalHeight;
    screen_ = [] { return outputPixels("HEADLESS-1"); };
    startPattern();
    waitForPatternInItsTile("2");
    if (c.wholeUnits) {
        // Read one after the other, on a loaded machine the screen may change in between.
        std::string difference;
        EXPECT_TRUE(waitFor(kEventually, [&] {
            const auto byFrame = screen_();
            const auto byGrim = grim();
            difference = byFrame && byGrim ? firstDifference(*byGrim, *byFrame) : "no reading";
            return difference.empty();
        })) << "the two readings of the screen differ: " << difference;
    }
    startGrab("Check1=0\n");
    const auto before = settledScreen("grab");
    ASSERT_TRUE(before);
    beginSelection();
    // The live screen changes; the selection must not.
    pattern_->send("flip");
    expectExactSelection({100, 100}, {250, 250}, *before, c.region);
}

// 1280 pixels over 853 units at 1.5, 1024 at 1.25.
INSTANTIATE_TEST_SUITE_P(
    Scales, SwayFractionalScale,
    ::testing::Values(
        FractionalCase{"OneAndAHalf", "1.5", 853, 480, {150, 150, 225, 225}, false},
        FractionalCase{"OneAndAQuarter", "1.25", 1024, 576, {125, 125, 187, 187}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The Screenshot portal (here the wlroots one, which needs PipeWire) serves where screencopy
// is not offered; GRAB_SCREEN_SOURCE=screenshot makes grab use it alone (the wlroots ScreenCast
// portal needs a GPU).
class SwayPortal : public SwayScenarios {
  protected:
    void SetUp() override {
        SwayScenarios::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists("/usr/libexec/xdg-desktop-portal-wlr") ||
            !run({"sh", "-c", "command -v pipewire"})) {
            GTEST_SKIP() << "not run: xdg-desktop-portal-wlr or pipewire is not installed";
        }
        // The wlroots portal writes every picture to one file, /tmp/out.png, whatever the
        // session: this case in two test trees at once would read the other's pictures.
        lock_ = open("/tmp/grab-wayland-portal-picture.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        ASSERT_GE(lock_, 0);
        fchmod(lock_, 0666);
        ASSERT_TRUE(waitFor(90, [&] { return flock(lock_, LOCK_EX | LOCK_NB) == 0; }))
            << "another session kept the wlroots portal's picture file";
        // Up before the case, as a sway configuration that starts them at login has them. The
        // wlroots back end is started on its own first: -wlr 0.7 can leave a call that waited
        // for its start unanswered until another call comes (the portal's start then takes its
        // 25 s time limit for that call).
        for (const char* name :
             {"org.freedesktop.impl.portal.desktop.wlr", "org.freedesktop.portal.Desktop"}) {
            ASSERT_TRUE(run({"dbus-send", "--session", "--print-reply", "--reply-timeout=120000",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.StartServiceByName",
                             std::string("string:") + name, "uint32:0"}))
                << name << " did not start";
        }
    }
    void TearDown() override {
        SwayScenarios::TearDown();
        if (lock_ >= 0) close(lock_);
    }

    int lock_ = -1;
};

TEST_F(SwayPortal, OnceAndRegionComeFromThePortalsPicture) {
    Child calls({"dbus-monitor", "--session",
                 "type='method_call',interface='org.freedesktop.portal.Screenshot',"
                 "member='Screenshot'"});
    startPattern();
    startGrab("Check1=0\nOp0=true\n", {"GRAB_SCREEN_SOURCE=screenshot"});
    EXPECT_EQ(errors().find("no screen source"), std::string::npos) << errors();
    const auto before = grim();
    ASSERT_TRUE(before);
    beginSelection(kEventually);
    pattern_->send("flip");
    pressAndDrag({100, 100}, {300, 250}, {100, 100, 200, 150});
    pointer("up");
    ASSERT_NO_FATAL_FAILURE(expectRegionSaved(1, *before, {100, 100, 200, 150}));

    const auto once = onceAfterTheSelection(2);
    ASSERT_TRUE(once.screen && once.saved) << errors();
    EXPECT_EQ(firstDifference(*once.saved, *once.screen), "");
    // Each picture was the portal's: the frozen one at F9 and the once capture's.
    int asked = 0;
    while (asked < 2) {
        const auto line = calls.line(kEventually);
        if (!line) break;
        if (line->find("member=Screenshot") != std::string::npos) ++asked;
    }
    EXPECT_EQ(asked, 2);
}

// F9 and F11 bound in sway run grab --action, which the running copy takes over.
TEST_F(SwayScenarios, SwayBindingsReachTheRunningCopy) {
    ASSERT_TRUE(
        swayCommand(std::string("bindsym F9 exec ") + GRAB_EXECUTABLE + " --action region"));
    ASSERT_TRUE(
        swayCommand(std::string("bindsym F11 exec ") + GRAB_EXECUTABLE + " --action toggle"));
    startPattern();
    startGrab("Check1=1\nText1=100\nOp0=true\n");
    ASSERT_TRUE(type({"-M", "alt", "s", "-m", "alt"}));
    ASSERT_TRUE(capture(2)) << "repeated capture did not run: " << errors();

    // F11 while the main window is hidden and another has the focus: it shows and stops.
    ASSERT_TRUE(type({"-k", "F11"}));
    ASSERT_TRUE(waitFor(kEventually, [] { return swayWindow("app_id", "grab").has_value(); }))
        << "F11 did not show the main window";
    const std::size_t repeated = files().size();

    const auto before = grim();
    ASSERT_TRUE(before);
    beginSelection();
    pressAndDrag({100, 100}, {300, 250}, {100, 100, 200, 150});
    pointer("up");
    ASSERT_NO_FATAL_FAILURE(
        expectRegionSaved(static_cast<int>(repeated) + 1, *before, {100, 100, 200, 150}));
    EXPECT_EQ(files().size(), repeated + 1) << "repeated capture went on after F11";
}

// Without sway's IPC no window's place is known: the active window is not captured, and
// grab said why when it started.
TEST_F(SwayScenarios, WithoutTheCompositorsIpcTheActiveWindowSavesNothing) {
    startPattern();
    startGrab("Check1=0\nOp1=true\n", {"SWAYSOCK="});
    ASSERT_TRUE(type({"-M", "alt", "s", "-m", "alt"}));
    ASSERT_TRUE(waitFor(kEventually, [] { return !swayWindow("app_id", "grab"); }));
    // The window comes back once the capture has been tried.
    ASSERT_TRUE(waitFor(10, [] { return swayWindow("app_id", "grab").has_value(); }));
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_NE(errors().find("the active window cannot be captured"), std::string::npos) << errors();
}

// The About box opens from the ".." label, modal, and Esc closes it.
TEST_F(SwayScenarios, TheAboutBoxOpensFromTheDotsAndEscClosesIt) {
    startGrab("Check1=0\n");
    // The label's middle: (3547, 1597) twips from the client corner, 15 twips a pixel.
    clickInMain(236, 106);
    const auto aboutShown = [] {
        const auto about = swayWindow("name", "关于 grab --By Hemrit");
        return about && about->value("focused").toBool();
    };
    ASSERT_TRUE(waitFor(10, aboutShown)) << "no About box";
    ASSERT_TRUE(type({"-k", "Escape"}));
    EXPECT_TRUE(waitFor(10, [] { return !swayWindow("name", "关于 grab --By Hemrit"); }))
        << "Esc did not close the About box";
    EXPECT_TRUE(swayWindow("app_id", "grab").has_value());
}

// The folder picker of "..." and the viewer picker of the ticked 自动打开得到的图片 each show
// as a window with the focus and take typed paths; the next region lands in the folder
// picked, the viewer picked opens it, and the folder is stored when grab ends.
TEST_F(SwayScenarios, TheFolderAndTheViewerPickedInTheDialogsServeTheNextCapture) {
    // Blanks in the names: the paths reach the viewer as one argument each.
    const std::string folder = home_ + "/picked folder/";
    const std::string viewer = home_ + "/my viewer";
    std::filesystem::create_directory(folder);
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$0.record\"\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    startPattern();
    startGrab("Check1=0\n");
    // "..." beside the folder field, (3682, 157) twips.
    clickInMain(245, 10);
    answerPicker("抓取的图片保存到...", folder);
    // The box was stored unticked: ticking it asks for the viewer.
    clickInMain(46, 65);
    answerPicker("用来打开抓到的图片的工具:", viewer);

    const auto before = settledScreen("grab");
    ASSERT_TRUE(before);
    beginSelection();
    pressAndDrag({100, 100}, {300, 250}, {100, 100, 200, 150});
    pointer("up");
    const std::string file = folder + "Vorlik_Cap_1.bmp";
    ASSERT_TRUE(waitFor(kEventually, [&] { return std::filesystem::exists(file); }))
        << "no capture in the picked folder; " << errors();
    const auto saved = readBmpFile(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(firstDifference(*saved, before->crop(100, 100, 200, 150)), "");
    EXPECT_EQ(files(), std::vector<std::string>{});
    const std::string expected = "1\n" + file + "\n";
    const auto recorded = [&] {
        std::ifstream in(viewer + ".record");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(waitFor(kEventually, [&] { return recorded() == expected; }))
        << "the viewer recorded: " << recorded();

    grab_->stop();
    EXPECT_EQ(stored("P"), folder);
}

// Asked for a compositor that is not there, grab says so on one line and ends.
TEST(WaylandStart, WithoutTheCompositorGrabSaysSoAndEnds) {
    char folder[] = "/tmp/grab-wayland-start-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/grab.err";
    Child grab({GRAB_EXECUTABLE},
               {"WAYLAND_DISPLAY=grab-no-such-display", "HOME=" + std::string(folder)}, errors);
    EXPECT_EQ(grab.waitForExit(10), 1);
    std::ifstream file(errors);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("grab: cannot connect to the Wayland display grab-no-such-display\n"),
              std::string::npos)
        << text;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace wayland_e2e
