// System-wide keyboard and mouse hooks in the vocabulary of the Win32 low-level hooks:
// WH_KEYBOARD_LL / WH_MOUSE_LL, message numbers, virtual key codes, "nonzero consumes".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "forms/types.h"

namespace selection {

using HookHandle = std::intptr_t;

enum class HookType { Keyboard = 13, Mouse = 14 };

// The keyboard hook's message numbers.
inline constexpr std::uintptr_t WmKeyDown = 0x100;
inline constexpr std::uintptr_t WmKeyUp = 0x101;

// What keyState() answers for a held key: bit 15 set.
inline constexpr std::int16_t KeyHeld = static_cast<std::int16_t>(0x8000);

// KBDLLHOOKSTRUCT, field for field.
struct KeyboardEvent {
    std::uint32_t vkCode = 0;
    std::uint32_t scanCode = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uintptr_t extraInfo = 0;
};

// MSLLHOOKSTRUCT, field for field.
struct MouseEvent {
    forms::Point pt;
    std::uint32_t mouseData = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uintptr_t extraInfo = 0;
};

// A hook procedure: nCode, wParam (the message number) and lParam (points to the event
// record of the hook's type). It returns nonzero to consume the event.
using HookProc =
    std::function<std::intptr_t(int nCode, std::uintptr_t wParam, std::intptr_t lParam)>;

class InputHooks {
  public:
    virtual ~InputHooks() = default;

    // Installs a hook for the whole desktop; 0 when it cannot be installed.
    virtual HookHandle setHook(HookType type, HookProc proc) = 0;
    // Removes a hook; false when the system refuses (also for 0).
    virtual bool unhook(HookHandle handle) = 0;
    // Passes an event on to the next hook and the windows.
    virtual std::intptr_t callNext(HookHandle handle, int nCode, std::uintptr_t wParam,
                                   std::intptr_t lParam) = 0;
    // The key as the keyboard has left it, whichever window has the focus: bit 15 set while
    // it is held.
    virtual std::int16_t keyState(int virtualKey) = 0;
    virtual forms::Point cursorPos() = 0;
    // Takes the mouse for a selection. Where the selection is drawn over a picture of the
    // screen taken here (Wayland), fails (forms::Failure) when the screen cannot be read.
    virtual void setCapture(forms::NativeHandle window) = 0;
    virtual void releaseCapture() = 0;

    // Where a system gives a key to one program at a time (X11), the keys of the keyboard
    // hook that another program holds: the hook sees them once they are free. Win32's hooks
    // see every key, so none there.
    virtual std::vector<std::int32_t> keysHeldElsewhere() const { return {}; }
    // Told each time keysHeldElsewhere() changes, from the event loop or from setHook.
    std::function<void()> onKeysHeldElsewhereChanged;
};

}  // namespace selection
