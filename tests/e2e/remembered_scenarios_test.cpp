// The remembered settings, the folder and file dialogs, the stored front-buffer source and
// the About box, against every driver of the program: real input into the program's own
// dialogs, checked on the stored values, the files written, the viewer started and the
// windows on the screen.
// clang-format off
// gtest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "e2e/bmp_file.h"
#include "e2e/driver_scenario.h"
#include "e2e/grab_under_test.h"
#include "e2e/known_pixels.h"
#include "e2e/scenario_support.h"
#include "e2e/selection_start.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAboutTitle = "关于 grab --By Hemrit";
namespace place {
inline constexpr ControlPlace Label3{60 + 3390, 1230 + 240, 195, 255};
inline constexpr ControlPlace Command3{3570, 30, 225, 255};
inline constexpr ControlPlace ChOp{60 + 90, 360 + 510, 2175, 225};
}  // namespace place

constexpr const char* kViewerTitle = "用来打开抓到的图片的工具:";

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Writes the pixels as a binary PPM.
void savePpm(const Pixels& pixels, const std::string& path) {
    std::string data =
        "P6\n" + std::to_string(pixels.width) + " " + std::to_string(pixels.height) + "\n255\n";
    for (unsigned rgb : pixels.rgb) {
        data += static_cast<char>(rgb >> 16 & 0xFF);
        data += static_cast<char>(rgb >> 8 & 0xFF);
        data += static_cast<char>(rgb & 0xFF);
    }
    std::ofstream(path, std::ios::binary) << data;
}

class RememberedScenarios : public DriverScenario<RememberedScenarios> {
  protected:
    void SetUp() override {
        input_ = std::make_unique<XInput>(session_->display());
        grab_ = GetParam().create();
    }
    // Wine's dialogs are read through the probe; the Linux program's are drawn by Qt.
    bool underWine() const { return GetParam().name == "Wine"; }

    void startGrab() {
        grab_->start(*session_, home_.path());
        client_ = main().client;
    }
    void closeGrab() {
        grab_->requestClose(kMainTitle);
        // Saving the settings syncs them to disk, which takes its time on a busy machine.
        ASSERT_EQ(grab_->waitForExit(30), 0) << "grab did not end cleanly when its window closed";
    }
    std::optional<std::string> stored(const std::string& key) const {
        return grab_->storedSetting("Form1", key);
    }
    // The title of the dialog box that has the focus once one has.
    std::optional<std::string> waitForDialog() {
        std::optional<std::string> title;
        waitFor(kEventually, [&] { return (title = grab_->activeDialog()).has_value(); });
        return title;
    }
    // Clicks a button until the dialog it opens is active: on a loaded machine a click can
    // reach the window before it takes input. The window is disabled while its dialog runs,
    // so a click after the one that opened it does nothing. Wine's folder dialog reads every
    // folder above the one it opens in before it shows, seconds for a crowded /tmp.
    std::optional<std::string> openDialogWith(const ControlPlace& button) {
        std::optional<std::string> title;
        waitFor(4 * kEventually, [&] {
            click(button);
            return waitFor(kEventually / 3,
                           [&] { return (title = grab_->activeDialog()).has_value(); });
        });
        return title;
    }
    // The folder selected in the folder dialog's tree, as its status line tells it.
    std::string treeSelection(const std::string& title) {
        const auto texts = grab_->controlTexts(title).value_or(std::vector<std::string>{});
        const auto path = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.rfind("Z:\\", 0) == 0;
        });
        return path == texts.end() ? std::string() : *path;
    }
    // A Windows folder path ending in its separator, as the paths below it begin.
    static std::string withSeparator(const std::string& folder) {
        return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
    }
    // Whether folder is target or one of the folders it lies in.
    static bool holds(const std::string& folder, const std::string& target) {
        return !folder.empty() &&
               (folder == target || target.rfind(withSeparator(folder), 0) == 0);
    }
    // Selects target in the folder dialog's tree: up with Left from the selected folder to
    // the first one that holds target, then down, a folder at a time.
    bool walkTree(const std::string& title, const std::string& target) {
        waitFor(kEventually, [&] { return !treeSelection(title).empty(); });
        // Each Left is pressed once the tree has shown where the one before took it, so that
        // a slow tree is not stepped past the folder; Left first folds an open folder, which
        // leaves the selection where it is.
        for (int step = 0; step < 16 && !holds(treeSelection(title), target); ++step) {
            const std::string before = treeSelection(title);
            input_->key(XK_Left);
            waitFor(3, [&] { return treeSelection(title) != before; });
        }
        for (std::string at = treeSelection(title); holds(at, target) && at != target;) {
            const std::string rest = target.substr(withSeparator(at).size());
            const std::string child = rest.substr(0, rest.find('\\'));
            if (!stepDown(title, withSeparator(at) + child, child)) return false;
            at = treeSelection(title);
        }
        if (treeSelection(title) == target) return true;
        std::cout << "the tree stopped at " << treeSelection(title) << "\n";
        return false;
    }
    // From the selected folder to its child: Right opens it, a further Right steps onto its
    // first child once the tree has read the folder, and the child's name is typed. A Right
    // that comes while a loaded tree still reads the folder is lost, so it is pressed again
    // until the selection is below the folder. The tree's type-ahead forgets what was typed
    // after a short pause, which a loaded machine can make in the middle of a name, so the
    // name is typed again after a longer pause; the whole name matches one item wherever it
    // starts.
    bool stepDown(const std::string& title, const std::string& folder, const std::string& child) {
        const std::string parent = treeSelection(title);
        const auto below = [&] {
            const std::string selected = treeSelection(title);
            return selected != parent && selected.rfind(withSeparator(parent), 0) == 0;
        };
        input_->key(XK_Right);
        if (!waitFor(2 * kEventually, [&] {
                input_->key(XK_Right);
                return waitFor(2, below);
            })) {
            return false;
        }
        if (treeSelection(title) == folder) return true;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0) sleepMs(800);
            input_->type(child);
            if (waitFor(4, [&] { return treeSelection(title) == folder; })) return true;
        }
        return false;
    }
    // Replaces the text of the dialog's edit box and confirms it with Enter. Qt's file
    // dialog, once active, has the focus in its path field; Wine's is clicked into.
    void enterInDialog(const std::string& title, const std::string& text) {
        if (underWine()) {
            std::optional<Rect> edit;
            ASSERT_TRUE(
                waitFor(kEventually, [&] { return (edit = grab_->editBox(title)).has_value(); }))
                << "no edit box in " << title;
            input_->click(edit->x + edit->width / 2, edit->y + edit->height / 2);
        }
        input_->key(XK_a, {XK_Control_L});
        input_->type(text);
        input_->key(XK_Return);
    }
    // The program has left the dialog once it has destroyed its window, which may be a
    // while after hiding it on a busy machine; then the main window has the focus again.
    bool leftDialog(const std::string& title) {
        return waitFor(kEventually, [&] { return !grab_->window(title); }) &&
               waitFor(kEventually, [&] { return main().active; });
    }
    // F9, then a drag with the left button from one corner to the other and the release.
    void selectRegion(int fromX, int fromY, int toX, int toY) {
        EXPECT_TRUE(e2e::selectRegion(*input_, *grab_, *session_, fromX, fromY, toX, toY, 60))
            << "no selection framed the rectangle";
    }
    static std::string capture(const TempFolder& folder, int number) {
        return folder.slash() + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
};

TEST_P(RememberedScenarios, EveryChangedSettingIsStoredAndRulesTheNextRun) {
    const auto pixels = grab_->showKnownPixels(*session_, kKnownPixels);
    startGrab();
    TempFolder out;
    const std::string folder = grab_->folderText(out.slash());
    enterText(::e2e::place::P, folder);
    tick(::e2e::place::Check1);
    enterText(::e2e::place::Text1, "1000");
    tick(::e2e::place::Op1);
    closeGrab();
    EXPECT_EQ(stored("P"), folder);
    EXPECT_EQ(stored("Check1"), "1");
    EXPECT_EQ(stored("Text1"), "1000");
    EXPECT_EQ(stored("Op1"), "True");
    EXPECT_EQ(stored("Op0"), "False");

    // The next run shows them: the start button captures repeatedly at the stored interval,
    // into the stored folder, from the active window.
    startGrab();
    click(::e2e::place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    grab_->activate(KnownPixelsWindow::kTitle);
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(capture(out, 1)); }))
        << "no first capture";
    const auto first = Clock::now();
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(capture(out, 2)); }))
        << "no second capture";
    const double gap = std::chrono::duration<double>(Clock::now() - first).count();
    // The lower bound tells the stored interval from the 200 ms default; a loaded machine
    // only ever stretches the gap, so the upper one only tells it from an interval of 10 s.
    EXPECT_GT(gap, 0.8) << "not the stored interval of 1000 ms";
    EXPECT_LT(gap, 5.0) << "not the stored interval of 1000 ms";
    input_->key(XK_F11);
    ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); })) << "F11 did not show the window";
    const auto known = grab_->window(KnownPixelsWindow::kTitle);
    ASSERT_TRUE(known);
    EXPECT_EQ(readBmp(capture(out, 2)).width, known->frame.width) << "not the active window";
    closeGrab();
    EXPECT_EQ(stored("P"), folder);
    EXPECT_EQ(stored("Check1"), "1");
    EXPECT_EQ(stored("Text1"), "1000");
    EXPECT_EQ(stored("Op1"), "True");
}

// The whole display through the front buffer. Wine's d3d8 reads the front buffer of the
// device's own swap chain, not the desktop: under Wine the copy succeeds and is black, and
// the program cannot tell it from a black screen. Anything else, a missing or cut file, a
// wrong name or a picture that is neither, fails.
TEST_P(RememberedScenarios, StoredFrontBufferSourceSavesTheWholeDisplay) {
    TempFolder out;
    grab_->storeSettings(
        home_.path(), "Form1",
        {{"P", grab_->folderText(out.slash())}, {"Op3", "True"}, {"Op0", "False"}});
    startGrab();
    click(::e2e::place::Command2);
    ASSERT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "the main window stayed";
    // The screen as the capture sees it, once the window's place has been repainted.
    Pixels screen;
    ASSERT_TRUE(waitForSettledScreen(*session_, {0, 0, XSession::kWidth, XSession::kHeight},
                                     kEventually, screen))
        << "the screen did not settle";
    const std::string file = capture(out, 1);
    ASSERT_TRUE(waitFor(kEventually, [&] { return exists(file); })) << "no capture file";
    ASSERT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
        << "the main window did not come back";
    if (grab_->statusText()) {
        const std::string saved = "已保存到:Vorlik_Cap_1.bmp";
        EXPECT_TRUE(waitFor(kEventually, [&] { return grab_->statusText() == saved; }))
            << "the status line reads " << grab_->statusText().value_or("nothing");
    }
    const Pixels picture = readBmp(file);
    ASSERT_EQ(picture.width, screen.width);
    ASSERT_EQ(picture.height, screen.height);
    std::size_t differing = 0, black = 0;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        differing += picture.rgb[i] != screen.rgb[i];
        black += picture.rgb[i] == 0;
    }
    const bool wineBlack = underWine() && black == picture.rgb.size();
    if (wineBlack) std::cout << "Wine's front buffer read back black\n";
    EXPECT_TRUE(differing == 0 || wineBlack)
        << differing << " pixels differ from the screen, " << black << " are black";
    EXPECT_EQ(out.files(), std::vector<std::string>{"Vorlik_Cap_1.bmp"});
    closeGrab();
    EXPECT_EQ(stored("Op3"), "True");
    EXPECT_EQ(stored("Op0"), "False");
}

TEST_P(RememberedScenarios, TheFolderAndTheViewerPickedInTheDialogsServeTheNextCapture) {
    // Beside the test's working folder, not in /tmp, which Wine's tree reads for seconds
    // when it holds many entries.
    TempFolder work(std::filesystem::current_path().string());
    // A blank in the names: the path reaches the viewer as one argument.
    const std::string folder = work.path() + "/picked folder";
    const std::string viewer = work.path() + "/my viewer.exe";
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(grab_->writeRecordingViewer(viewer)) << "no recording viewer";
    // The folder dialog opens in the folder grab starts in. Started in the work folder, the
    // picked folder is the one folder below it: Wine's tree steps onto it without picking
    // it by name among the other cases' temporary folders, which come and go meanwhile.
    const std::filesystem::path testFolder = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    startGrab();
    std::filesystem::current_path(testFolder);

    const auto browser = openDialogWith(place::Command3);
    ASSERT_TRUE(browser) << "no folder dialog";
    const std::string picked = grab_->folderText(folder + "/");
    if (underWine()) {
        // Wine's dialog answers the folder selected in its tree and ignores its edit box, so
        // the tree, which has the focus, is walked to the folder first. The path typed then
        // is what Windows takes.
        const std::string target = picked.substr(0, picked.size() - 1);
        ASSERT_TRUE(walkTree(*browser, target)) << "the tree did not reach " << target;
    } else {
        EXPECT_EQ(*browser, "抓取的图片保存到...");
    }
    enterInDialog(*browser, picked);
    ASSERT_TRUE(leftDialog(*browser)) << "the folder dialog stayed";

    // Unticked the viewer is parked; ticking it again asks for a new one. The clicks are
    // far enough apart not to make a double click.
    click(place::ChOp, true);
    sleepMs(700);
    click(place::ChOp, true);
    if (waitForDialog() != kViewerTitle) {
        closeGrab();
        FAIL() << "no file dialog; the box was stored as " << stored("ChOp").value_or("nothing");
    }
    enterInDialog(kViewerTitle, grab_->folderText(work.slash()) + "my viewer.exe");
    ASSERT_TRUE(leftDialog(kViewerTitle)) << "the file dialog stayed";

    selectRegion(100, 100, 200, 160);
    const std::string file = folder + "/Vorlik_Cap_1.bmp";
    if (!waitFor(kEventually, [&] { return exists(file); })) {
        closeGrab();
        FAIL() << "no capture in the picked folder; the folder field held "
               << stored("P").value_or("nothing");
    }
    const std::string record = viewer + ".record";
    const std::string expected = "1\n" + picked + "Vorlik_Cap_1.bmp\n";
    const auto recorded = [&] {
        std::ifstream in(record, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(waitFor(kEventually, [&] { return recorded().size() >= expected.size(); }))
        << "the viewer was not started";
    sleepMs(300);
    EXPECT_EQ(recorded(), expected);

    closeGrab();
    EXPECT_EQ(stored("P"), picked);
}

TEST_P(RememberedScenarios, DotsOpenTheAboutBoxModallyAndEscClosesIt) {
    grab_->readTextsFromOutside();
    startGrab();
    for (const auto& modifiers :
         std::vector<std::vector<KeySym>>{{}, {XK_Shift_L}, {XK_Control_L}}) {
        SCOPED_TRACE(modifiers.empty() ? "Esc" : "Esc with a modifier");
        click(place::Label3);
        std::optional<WindowState> shown;
        ASSERT_TRUE(waitFor(kEventually, [&] {
            shown = grab_->window(kAboutTitle);
            return shown && shown->shown && shown->active;
        })) << "no About box";
        for (const std::string text : {"grab", "Ver: 1.0.15"}) {
            EXPECT_TRUE(waitFor(
                kEventually,
                [&] {
                    const auto texts =
                        grab_->controlTexts(kAboutTitle).value_or(std::vector<std::string>{});
                    return std::find(texts.begin(), texts.end(), text) != texts.end();
                }))
                << "no " << text << " in the box";
        }
        // For the README: GRAB_E2E_SHOTS names a folder that receives the box's picture.
        if (const char* shots = std::getenv("GRAB_E2E_SHOTS"); shots && modifiers.empty()) {
            Pixels box;
            if (waitForSettledScreen(*session_, shown->frame, kEventually, box)) {
                savePpm(box, std::string(shots) + "/about-" + GetParam().name + ".ppm");
            }
        }

        // Modal: a click on the main window's check box changes nothing there.
        click(::e2e::place::Check1, true);
        sleepMs(200);
        const auto about = grab_->window(kAboutTitle);
        ASSERT_TRUE(about);
        EXPECT_TRUE(about->shown);
        EXPECT_TRUE(about->active);

        for (KeySym modifier : modifiers) input_->key(XK_Escape, {modifier});
        if (modifiers.empty()) input_->key(XK_Escape);
        EXPECT_TRUE(waitFor(kEventually, [&] {
            const auto gone = grab_->window(kAboutTitle);
            return !gone || !gone->shown;
        })) << "Esc did not close the box";
        EXPECT_TRUE(waitFor(kEventually, [&] { return main().active; }))
            << "the main window did not get the focus back";
        EXPECT_TRUE(grab_->running());
    }
    // The click while the box was open did not tick the box; this one does.
    tick(::e2e::place::Check1);
    closeGrab();
    EXPECT_EQ(stored("Check1"), "1");
}

INSTANTIATE_TEST_SUITE_P(Drivers, RememberedScenarios, ::testing::ValuesIn(drivers()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
