// The low-level hooks see input sent into the desktop, hand the records over unchanged and
// survive a procedure that removes its own hook.
#include "platform/win32/low_level_hooks.h"

#include <windows.h>

#include <vector>

#include "check.h"
#include "message_pump.h"

namespace {

INPUT keyInput(WORD virtualKey, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    return input;
}

void sendKey(WORD virtualKey, bool release) {
    INPUT input = keyInput(virtualKey, release);
    SendInput(1, &input, sizeof input);
}

INPUT mouseInput(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

// A move to (x, y) on the screen.
INPUT moveInput(int x, int y) {
    INPUT input = mouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    input.mi.dx = x * 65536 / GetSystemMetrics(SM_CXSCREEN);
    input.mi.dy = y * 65536 / GetSystemMetrics(SM_CYSCREEN);
    return input;
}

void moveMouseTo(int x, int y) {
    INPUT input = moveInput(x, y);
    SendInput(1, &input, sizeof input);
}

struct Seen {
    int nCode;
    std::uintptr_t message;
    std::uint32_t vkCode;
    forms::Point pt;
};

}  // namespace

WIN32_TEST(LowLevelHooks, InstallAndRemove) {
    win32::LowLevelHooks hooks;
    auto pass = [&](int, std::uintptr_t, std::intptr_t) -> std::intptr_t { return 0; };
    const selection::HookHandle keyboard = hooks.setHook(selection::HookType::Keyboard, pass);
    const selection::HookHandle mouse = hooks.setHook(selection::HookType::Mouse, pass);
    EXPECT_TRUE(keyboard != 0);
    EXPECT_TRUE(mouse != 0);
    EXPECT_TRUE(keyboard != mouse);
    EXPECT_TRUE(hooks.unhook(keyboard));
    EXPECT_TRUE(hooks.unhook(mouse));
    EXPECT_TRUE(!hooks.unhook(keyboard));
    EXPECT_TRUE(!hooks.unhook(0));
}

WIN32_TEST(LowLevelHooks, KeyRecordsArriveUnchangedAndAConsumedKeyReachesNoWindow) {
    win32::LowLevelHooks hooks;
    std::vector<Seen> seen;
    selection::HookHandle handle = 0;
    handle = hooks.setHook(
        selection::HookType::Keyboard, [&](int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
            const auto* key = reinterpret_cast<const selection::KeyboardEvent*>(lParam);
            seen.push_back({nCode, wParam, key->vkCode, {}});
            if (key->vkCode == VK_F9 && wParam == WM_KEYDOWN) return std::intptr_t{1};
            return hooks.callNext(handle, nCode, wParam, lParam);
        });
    EXPECT_TRUE(handle != 0);
    sendKey(VK_F9, false);
    sendKey(VK_F9, true);
    pumpFor(300);
    EXPECT_TRUE(hooks.unhook(handle));
    EXPECT_EQ(seen.size(), 2u);
    if (seen.size() == 2) {
        EXPECT_EQ(seen[0].nCode, HC_ACTION);
        EXPECT_EQ(seen[0].message, static_cast<std::uintptr_t>(WM_KEYDOWN));
        EXPECT_EQ(seen[0].vkCode, static_cast<std::uint32_t>(VK_F9));
        EXPECT_EQ(seen[1].message, static_cast<std::uintptr_t>(WM_KEYUP));
    }
    // The consumed press never set the key's state; the release passed on cleared it.
    EXPECT_EQ(hooks.keyState(VK_F9) & 0x8000, 0);
}

WIN32_TEST(LowLevelHooks, AMouseProcedureMayRemoveItsOwnHook) {
    win32::LowLevelHooks hooks;
    std::vector<Seen> seen;
    selection::HookHandle handle = 0;
    handle = hooks.setHook(
        selection::HookType::Mouse, [&](int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
            const auto* mouse = reinterpret_cast<const selection::MouseEvent*>(lParam);
            seen.push_back({nCode, wParam, 0, mouse->pt});
            // Drops the procedure that is running.
            EXPECT_TRUE(hooks.unhook(handle));
            handle = 0;
            return std::intptr_t{0};
        });
    EXPECT_TRUE(handle != 0);
    moveMouseTo(300, 250);
    pumpFor(200);
    moveMouseTo(310, 260);
    pumpFor(200);
    EXPECT_EQ(seen.size(), 1u);
    if (!seen.empty()) {
        EXPECT_EQ(seen[0].message, static_cast<std::uintptr_t>(WM_MOUSEMOVE));
        EXPECT_EQ(seen[0].pt.x, 300);
        EXPECT_EQ(seen[0].pt.y, 250);
    }
    EXPECT_TRUE(hooks.cursorPos() == (forms::Point{310, 260}));
}

// Inside the procedure the system's cursor is still where the event before left it; the
// hooks tell the event's own point, so a selection ends where the button went up.
WIN32_TEST(LowLevelHooks, InsideTheMouseProcedureTheCursorIsTheEventsPoint) {
    win32::LowLevelHooks hooks;
    moveMouseTo(50, 50);
    pumpFor(100);
    struct Point {
        forms::Point event;
        forms::Point cursor;
    };
    std::vector<Point> seen;
    selection::HookHandle handle = 0;
    handle = hooks.setHook(
        selection::HookType::Mouse, [&](int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
            const auto* mouse = reinterpret_cast<const selection::MouseEvent*>(lParam);
            seen.push_back({mouse->pt, hooks.cursorPos()});
            return hooks.callNext(handle, nCode, wParam, lParam);
        });
    EXPECT_TRUE(handle != 0);
    // A press at A and a move to B, sent together before the hook runs for either.
    INPUT inputs[]{moveInput(200, 150), mouseInput(MOUSEEVENTF_RIGHTDOWN), moveInput(400, 300)};
    SendInput(3, inputs, sizeof(INPUT));
    pumpFor(300);
    INPUT release = mouseInput(MOUSEEVENTF_RIGHTUP);
    SendInput(1, &release, sizeof release);
    pumpFor(200);
    EXPECT_TRUE(hooks.unhook(handle));
    EXPECT_TRUE(seen.size() >= 3u);
    for (const Point& point : seen) EXPECT_TRUE(point.cursor == point.event);
    if (seen.size() >= 3) {
        EXPECT_TRUE(seen[1].event == (forms::Point{200, 150}));
        EXPECT_TRUE(seen[2].event == (forms::Point{400, 300}));
    }
}

namespace {

// A window of the test's own thread with the keyboard focus: keys then go into the queue of
// the thread the hooks run on.
struct FocusedWindow {
    FocusedWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"grab-test-focused";
        RegisterClassW(&windowClass);
        hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"focused", WS_OVERLAPPEDWINDOW, 500,
                               400, 200, 150, nullptr, nullptr, windowClass.hInstance, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        for (int tries = 0; tries < 100 && GetFocus() != hwnd; ++tries) pumpFor(20);
    }
    ~FocusedWindow() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
};

}  // namespace

// Inside the mouse procedure a modifier is as the keyboard last left it, also while the focus
// is in a window of the hooks' own thread: the key's message then still waits in that
// thread's queue behind the hook call.
WIN32_TEST(LowLevelHooks, InsideTheMouseProcedureAModifierIsAsTheKeyboardLeftIt) {
    FocusedWindow focused;
    EXPECT_TRUE(GetFocus() == focused.hwnd);
    win32::LowLevelHooks hooks;
    for (const WORD modifier : {VK_CONTROL, VK_SHIFT}) {
        moveMouseTo(100, 100);
        pumpFor(100);
        std::vector<bool> held;
        selection::HookHandle handle = 0;
        handle = hooks.setHook(selection::HookType::Mouse,
                               [&](int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
                                   if (wParam == WM_MOUSEMOVE) {
                                       held.push_back((hooks.keyState(modifier) & 0x8000) != 0);
                                   }
                                   return hooks.callNext(handle, nCode, wParam, lParam);
                               });
        EXPECT_TRUE(handle != 0);
        // Each key goes in with the move after it, before the thread reads its messages.
        INPUT press[]{keyInput(modifier, false), moveInput(120, 110)};
        SendInput(2, press, sizeof(INPUT));
        pumpFor(200);
        INPUT release[]{keyInput(modifier, true), moveInput(140, 120)};
        SendInput(2, release, sizeof(INPUT));
        pumpFor(200);
        EXPECT_TRUE(hooks.unhook(handle));
        // Held at the move after the press, free at the move after the release.
        EXPECT_EQ(held.size(), 2u);
        if (held.size() == 2) {
            EXPECT_EQ(modifier + (held[0] ? 0 : 1000), modifier);
            EXPECT_EQ(modifier + (held[1] ? 1000 : 0), modifier);
        }
    }
}
