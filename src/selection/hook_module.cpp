/*
 * Connects system-wide key and mouse hooks to two dispatcher callbacks. Installing registers a
 * lambda that leads back to this object's hook procedure, which adds the modifier mask and asks
 * the dispatcher. A nonzero answer is returned as the result and ends the event there; zero hands
 * it to the next hook.
 */
#include "selection/hook_module.h"

#include <utility>

namespace selection {

HookModule::HookModule(InputHooks& hooks, KeyDispatcher onKey, MouseDispatcher onMouse)
    : hooks_(hooks), onKey_(std::move(onKey)), onMouse_(std::move(onMouse)) {}

HookModule::~HookModule() {
    // The registered lambdas hold this, so installed hooks are removed before the object goes;
    // hooks_ must therefore outlive it.
    if (mouseHookHandle_ != 0) RemoveMouseHook();
    if (keyboardHookHandle_ != 0) RemoveKeyboardHook();
}

void HookModule::InstallKeyboardHook() { install(HookType::Keyboard, keyboardHookHandle_); }

void HookModule::RemoveKeyboardHook() { remove(keyboardHookHandle_); }

void HookModule::InstallMouseHook() { install(HookType::Mouse, mouseHookHandle_); }

void HookModule::RemoveMouseHook() { remove(mouseHookHandle_); }

void HookModule::install(HookType type, HookHandle& handle) {
    if (handle != 0) remove(handle);
    // Stored also when it is 0: the keys or the mouse are then simply not seen.
    if (type == HookType::Keyboard) {
        handle =
            hooks_.setHook(type, [this](int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
                return KeyboardHookProc(nCode, wParam, lParam);
            });
    } else {
        handle =
            hooks_.setHook(type, [this](int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
                return MouseHookProc(nCode, wParam, lParam);
            });
    }
}

void HookModule::remove(HookHandle& handle) {
    // A refused removal keeps the handle, so a later remove or install tries again with it.
    if (hooks_.unhook(handle)) handle = 0;
}

// Asks for the keys at the moment of the event: Ctrl and Shift held together give 2 | 1 = 3.
std::int16_t HookModule::ModifierMask() {
    const auto held = [this](int virtualKey) {
        return (hooks_.keyState(virtualKey) & KeyHeld) != 0;
    };
    std::int16_t mask = 0;
    if (held(VkControl)) mask |= CtrlBit;
    if (held(VkShift)) mask |= ShiftBit;
    if (held(VkMenu)) mask |= AltBit;
    return mask;
}

std::intptr_t HookModule::KeyboardHookProc(int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
    // Bit 0 set: WM_KEYUP or WM_SYSKEYUP; releases always go on.
    if (nCode < 0 || (wParam & 1u) != 0) {
        return hooks_.callNext(keyboardHookHandle_, nCode, wParam, lParam);
    }
    const auto& record = *reinterpret_cast<const KeyboardEvent*>(lParam);
    const std::int32_t result = onKey_(static_cast<std::int32_t>(record.vkCode), ModifierMask());
    if (result != 0) return result;
    return hooks_.callNext(keyboardHookHandle_, nCode, wParam, lParam);
}

std::intptr_t HookModule::MouseHookProc(int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
    if (nCode < 0) return hooks_.callNext(mouseHookHandle_, nCode, wParam, lParam);
    const auto& record = *reinterpret_cast<const MouseEvent*>(lParam);
    // Unlike keys, button releases and moves are not filtered out, so the dispatcher has to tell
    // messages apart itself.
    const std::int32_t result =
        onMouse_(static_cast<std::uint32_t>(wParam), ModifierMask(), record.pt.x, record.pt.y);
    if (result != 0) return result;
    return hooks_.callNext(mouseHookHandle_, nCode, wParam, lParam);
}

}  // namespace selection
