// What a key press means: F11 toggles the main window and stops repeated capture, F9 starts
// or cancels a region selection; every other key, and any key with a modifier, is not ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/runtime.h"
#include "selection/hook_module.h"
#include "selection/input_hooks.h"
#include "selection/main_window.h"
#include "selection/selection_tracker.h"

namespace selection {

inline constexpr std::int32_t VkF9 = 120;
inline constexpr std::int32_t VkF11 = 122;

inline constexpr const char* SelectionHintText = "F9或右键取消.Shift选正方形.Ctrl移动选区.";

class HotkeyDispatch {
  public:
    HotkeyDispatch(forms::Runtime& runtime, InputHooks& hooks, HookModule& hookModule,
                   SelectionTracker& tracker, MainWindow& mainWindow);

    // 1 for F9 and F11 with no modifier, whatever their action did; 0 for every other key.
    std::int32_t HandleHotkey(std::int32_t vkCode, std::int16_t mask);
    // Cap's Click: F9 with no modifier.
    void CapClick();
    // Cap's LostFocus: the pointer back to the default, the selection left running.
    void CapLostFocus();
    // The status line tells which hotkeys another program holds, and when they are free
    // again while it still tells so.
    void KeysHeldElsewhereChanged();

  private:
    void toggleMainWindow();
    void startSelection();

    forms::Runtime& runtime_;
    InputHooks& hooks_;
    HookModule& hookModule_;
    SelectionTracker& tracker_;
    MainWindow& main_;
    std::vector<std::int32_t> heldKeys_;
    std::string heldText_;
};

// The key text: the mask's digits followed by the key code's.
std::string keyText(std::int32_t vkCode, std::int16_t mask);

// The status line while another program holds these hotkeys, and once they are free.
std::string keysHeldText(const std::vector<std::int32_t>& vkCodes);
std::string keysFreeText(const std::vector<std::int32_t>& vkCodes);

}  // namespace selection
