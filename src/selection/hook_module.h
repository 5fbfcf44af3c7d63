// The two system-wide hooks: installing and removing them, and the hook procedures that turn
// raw events into key codes and mouse messages with the modifier mask for the dispatchers.
#pragma once

#include <cstdint>
#include <functional>

#include "selection/input_hooks.h"

namespace selection {

// Virtual keys asked for the modifier mask.
inline constexpr int VkShift = 0x10;
inline constexpr int VkControl = 0x11;
inline constexpr int VkMenu = 0x12;

// Bits of the modifier mask.
inline constexpr std::int16_t ShiftBit = 1;
inline constexpr std::int16_t CtrlBit = 2;
inline constexpr std::int16_t AltBit = 4;

class HookModule {  // HookKeyLLm
  public:
    // Key presses go to onKey (vkCode, mask), mouse messages to onMouse (message, mask, x, y);
    // a nonzero result consumes the event.
    using KeyDispatcher = std::function<std::int32_t(std::int32_t vkCode, std::int16_t mask)>;
    using MouseDispatcher = std::function<std::int32_t(std::uint32_t message, std::int16_t mask,
                                                       std::int32_t x, std::int32_t y)>;

    HookModule(InputHooks& hooks, KeyDispatcher onKey, MouseDispatcher onMouse);
    ~HookModule();
    HookModule(const HookModule&) = delete;
    HookModule& operator=(const HookModule&) = delete;

    void InstallKeyboardHook();
    void RemoveKeyboardHook();
    void InstallMouseHook();
    void RemoveMouseHook();

    std::intptr_t KeyboardHookProc(int nCode, std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t MouseHookProc(int nCode, std::uintptr_t wParam, std::intptr_t lParam);

    // Shift 1, Ctrl 2, Alt 4 for the keys held right now.
    std::int16_t ModifierMask();

    HookHandle KeyboardHookHandle() const { return keyboardHookHandle_; }
    HookHandle MouseHookHandle() const { return mouseHookHandle_; }

  private:
    void install(HookType type, HookHandle& handle);
    void remove(HookHandle& handle);

    InputHooks& hooks_;
    KeyDispatcher onKey_;
    MouseDispatcher onMouse_;
    HookHandle keyboardHookHandle_ = 0;
    HookHandle mouseHookHandle_ = 0;
};

}  // namespace selection
