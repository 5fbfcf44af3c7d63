// The system-wide keys and the region selection: hooks, hotkey dispatch, the rubber band
// and its outline, as the main window uses them.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/screen_source.h"
#include "forms/runtime.h"
#include "selection/input_hooks.h"
#include "selection/main_window.h"

namespace selection {

class HookModule;
class SelectionTracker;
class clsShowRect;

class SelectionModule {
  public:
    // screen gives window rectangles to the outline.
    SelectionModule(forms::Runtime& runtime, InputHooks& hooks, MainWindow& mainWindow,
                    capture::ScreenSource& screen);
    ~SelectionModule();

    void InstallKeyboardHook();
    void RemoveKeyboardHook();
    // F9 (120) and F11 (122) with mask 0 act and give 1; every other key gives 0.
    std::int32_t HandleHotkey(std::int32_t vkCode, std::int16_t mask);
    // Cap's Click: F9 with no modifier, the result ignored.
    void CapClick();
    // Cap's LostFocus: the application-wide pointer back to the default.
    void CapLostFocus();
    // Ends the outline object and its edge windows (main window unload).
    void ReleaseShowRectObj();

    HookModule& hookModule();
    SelectionTracker& tracker();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace selection
