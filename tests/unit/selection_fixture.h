// The selection on the fake runtime: a main window double over the fake screen and capture
// files kept in memory, and fake hooks a test feeds keys and mouse events into.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "fakes/bmp_reader.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_hooks.h"
#include "fakes/fake_runtime.h"
#include "fakes/fake_screen.h"
#include "fakes/memory_file_store.h"
#include "forms/form.h"
#include "forms/label.h"
#include "forms/timer.h"
#include "selection/hook_module.h"
#include "selection/main_window.h"
#include "selection/selection_module.h"
#include "selection/selection_tracker.h"

namespace selection_test {

// What the selection needs of the main window, and nothing more.
class TestMainWindow : public selection::MainWindow {
  public:
    TestMainWindow(forms::Runtime& runtime, capture::ScreenSource& screen,
                   capture::FileStore& files)
        : form_(runtime, "Form1"),
          lab_(form_.add<forms::Label>("Lab")),
          ti_(form_.add<forms::Timer>("Ti")),
          d3d_(frontBuffer_, files),
          engine_(runtime, screen, d3d_, files, [this] { return folder; }) {}

    forms::Form& form() override { return form_; }
    forms::Label& statusLine() override { return lab_; }
    forms::Timer& repeatTimer() override { return ti_; }
    std::string saveFolder() const override { return folder; }
    std::string viewerPath() const override { return viewer; }
    capture::CaptureEngine& engine() override { return engine_; }

    std::string folder = "/shots/";
    std::string viewer;

  private:
    forms::Form form_;
    forms::Label& lab_;
    forms::Timer& ti_;
    fakes::FakeFrontBuffer frontBuffer_;
    capture::D3DCapture d3d_;
    capture::CaptureEngine engine_;
};

using selection::WmLButtonDown;
using selection::WmLButtonUp;
using selection::WmMouseMove;
using selection::WmRButtonUp;
inline constexpr std::uint32_t F9 = 120;
inline constexpr std::uint32_t F11 = 122;
inline constexpr const char* Hint = "F9或右键取消.Shift选正方形.Ctrl移动选区.";
inline constexpr const char* Done = "已完成.";

struct SelectionFixture : ::testing::Test {
    SelectionFixture() {
        runtime.waitForWorkers = [this] { window.engine().finishWrites(); };
        window.form().show();
        module.InstallKeyboardHook();
    }

    selection::SelectionTracker& tracker() { return module.tracker(); }
    std::string status() { return window.statusLine().caption(); }
    bool selecting() { return tracker().SelectMode == 1; }
    bool mouseHooked() const { return hooks.installed(selection::HookType::Mouse) > 0; }

    // Mouse events a little later than the last one, so each move is an accepted update.
    bool press(int x, int y) { return hooks.mouse(WmLButtonDown, x, y); }
    bool moveTo(int x, int y) {
        runtime.advance(20);
        return hooks.mouse(WmMouseMove, x, y);
    }
    bool release(int x, int y) { return hooks.mouse(WmLButtonUp, x, y); }
    // Lets the work queued behind the hook procedure run.
    void settle() { runtime.advance(0); }
    // F9, a drag from one point to another, the release, and what follows it.
    void select(int x0, int y0, int x1, int y1) {
        hooks.keyDown(F9);
        press(x0, y0);
        moveTo(x1, y1);
        release(x1, y1);
        settle();
    }
    struct Rect {
        int left, top, width, height;
        bool operator==(const Rect&) const = default;
    };
    Rect rect() {
        return {tracker().SelLeft, tracker().SelTop, tracker().SelWidth, tracker().SelHeight};
    }
    std::string file(int number) const {
        return "/shots/Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    bool written(int number) const { return files.files.count(file(number)) > 0; }

    fakes::FakeRuntime runtime;
    fakes::FakeHooks hooks;
    fakes::FakeScreen screen;
    fakes::MemoryFileStore files;
    TestMainWindow window{runtime, screen, files};
    selection::SelectionModule module{runtime, hooks, window, screen};
};

}  // namespace selection_test
