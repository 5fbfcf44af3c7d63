// The hook trampolines hand nCode, wParam and lParam to the stored procedure unchanged: the
// portable event records are laid out exactly as the system's.
#include "platform/win32/low_level_hooks.h"

#include <windows.h>

#include <cstddef>
#include <memory>

namespace win32 {

namespace {

using selection::KeyboardEvent;
using selection::MouseEvent;

static_assert(sizeof(KeyboardEvent) == sizeof(KBDLLHOOKSTRUCT));
static_assert(offsetof(KeyboardEvent, vkCode) == offsetof(KBDLLHOOKSTRUCT, vkCode));
static_assert(offsetof(KeyboardEvent, scanCode) == offsetof(KBDLLHOOKSTRUCT, scanCode));
static_assert(offsetof(KeyboardEvent, flags) == offsetof(KBDLLHOOKSTRUCT, flags));
static_assert(offsetof(KeyboardEvent, time) == offsetof(KBDLLHOOKSTRUCT, time));
static_assert(offsetof(KeyboardEvent, extraInfo) == offsetof(KBDLLHOOKSTRUCT, dwExtraInfo));

static_assert(sizeof(MouseEvent) == sizeof(MSLLHOOKSTRUCT));
static_assert(sizeof(forms::Point) == sizeof(POINT));
static_assert(offsetof(MouseEvent, pt) == offsetof(MSLLHOOKSTRUCT, pt));
static_assert(offsetof(forms::Point, x) == offsetof(POINT, x));
static_assert(offsetof(forms::Point, y) == offsetof(POINT, y));
static_assert(offsetof(MouseEvent, mouseData) == offsetof(MSLLHOOKSTRUCT, mouseData));
static_assert(offsetof(MouseEvent, flags) == offsetof(MSLLHOOKSTRUCT, flags));
static_assert(offsetof(MouseEvent, time) == offsetof(MSLLHOOKSTRUCT, time));
static_assert(offsetof(MouseEvent, extraInfo) == offsetof(MSLLHOOKSTRUCT, dwExtraInfo));

static_assert(static_cast<int>(selection::HookType::Keyboard) == WH_KEYBOARD_LL);
static_assert(static_cast<int>(selection::HookType::Mouse) == WH_MOUSE_LL);

// Shared so that a procedure that replaces or removes its own hook while it runs (F9
// installs the mouse hook, a button release removes it) is not destroyed under itself.
using SharedProc = std::shared_ptr<const selection::HookProc>;

struct Slot {
    SharedProc proc;
    HHOOK hook = nullptr;
};

Slot keyboardSlot;
Slot mouseSlot;

LRESULT dispatch(const Slot& slot, int nCode, WPARAM wParam, LPARAM lParam) {
    SharedProc proc = slot.proc;
    if (proc && *proc) {
        // No exception may unwind through the system's call of the hook.
        try {
            return static_cast<LRESULT>((*proc)(nCode, static_cast<std::uintptr_t>(wParam),
                                                static_cast<std::intptr_t>(lParam)));
        } catch (...) {
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

LRESULT CALLBACK keyboardTrampoline(int nCode, WPARAM wParam, LPARAM lParam) {
    return dispatch(keyboardSlot, nCode, wParam, lParam);
}

// The point of the mouse event being handled. The system calls the hook before it moves the
// cursor, so GetCursorPos would still tell where the event before this one left it.
const POINT* currentEventPoint = nullptr;

LRESULT CALLBACK mouseTrampoline(int nCode, WPARAM wParam, LPARAM lParam) {
    const POINT* outer = currentEventPoint;
    if (nCode >= 0 && lParam != 0) {
        currentEventPoint = &reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt;
    }
    const LRESULT result = dispatch(mouseSlot, nCode, wParam, lParam);
    currentEventPoint = outer;
    return result;
}

HHOOK toHook(selection::HookHandle handle) { return reinterpret_cast<HHOOK>(handle); }

}  // namespace

selection::HookHandle LowLevelHooks::setHook(selection::HookType type, selection::HookProc proc) {
    const bool keyboard = type == selection::HookType::Keyboard;
    Slot& slot = keyboard ? keyboardSlot : mouseSlot;
    SharedProc previous = slot.proc;
    slot.proc = std::make_shared<const selection::HookProc>(std::move(proc));
    HHOOK hook = SetWindowsHookExW(keyboard ? WH_KEYBOARD_LL : WH_MOUSE_LL,
                                   keyboard ? keyboardTrampoline : mouseTrampoline,
                                   GetModuleHandleW(nullptr), 0);
    if (!hook) {
        slot.proc = previous;
        return 0;
    }
    slot.hook = hook;
    return reinterpret_cast<selection::HookHandle>(hook);
}

bool LowLevelHooks::unhook(selection::HookHandle handle) {
    if (handle == 0 || !UnhookWindowsHookEx(toHook(handle))) return false;
    for (Slot* slot : {&keyboardSlot, &mouseSlot}) {
        if (slot->hook == toHook(handle)) *slot = Slot{};
    }
    return true;
}

std::intptr_t LowLevelHooks::callNext(selection::HookHandle handle, int nCode,
                                      std::uintptr_t wParam, std::intptr_t lParam) {
    return static_cast<std::intptr_t>(CallNextHookEx(
        toHook(handle), nCode, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
}

// The keyboard's own state, not the thread's (GetKeyState): a hook runs on the thread whose
// window may have the focus, and then a modifier's key message still waits in its queue
// behind the hook call, so the thread's state tells the modifier as it was before.
std::int16_t LowLevelHooks::keyState(int virtualKey) {
    return static_cast<std::int16_t>(GetAsyncKeyState(virtualKey));
}

forms::Point LowLevelHooks::cursorPos() {
    if (currentEventPoint) return {currentEventPoint->x, currentEventPoint->y};
    POINT point{};
    if (!GetCursorPos(&point)) return {};
    return {point.x, point.y};
}

void LowLevelHooks::setCapture(forms::NativeHandle window) {
    SetCapture(reinterpret_cast<HWND>(window));
}

void LowLevelHooks::releaseCapture() { ReleaseCapture(); }

}  // namespace win32
