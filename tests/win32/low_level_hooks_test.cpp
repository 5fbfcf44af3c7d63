// The low-level hooks see input sent into the desktop, hand the records over unchanged and
// survive a procedure that removes its own hook.
#include "platform/win32/low_level_hooks.h"

#include <windows.h>

#include <vector>

#include "check.h"

namespace {

void pumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

void sendKey(WORD virtualKey, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

void moveMouseTo(int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65536 / GetSystemMetrics(SM_CXSCREEN);
    input.mi.dy = y * 65536 / GetSystemMetrics(SM_CYSCREEN);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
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
