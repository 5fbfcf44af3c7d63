// Input hooks without a system: a test holds keys, moves the cursor and feeds key and mouse
// events through the installed hook procedures, and sees what was passed on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "selection/input_hooks.h"

namespace fakes {

class FakeHooks : public selection::InputHooks {
  public:
    struct Hook {
        selection::HookType type;
        selection::HookProc proc;
    };
    struct NextCall {
        selection::HookHandle handle;
        int nCode;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    selection::HookHandle setHook(selection::HookType type, selection::HookProc proc) override;
    bool unhook(selection::HookHandle handle) override;
    std::intptr_t callNext(selection::HookHandle handle, int nCode, std::uintptr_t wParam,
                           std::intptr_t lParam) override;
    std::int16_t keyState(int virtualKey) override;
    forms::Point cursorPos() override { return cursor; }
    // Fails while failCapture is set, as where the selection cannot read the screen.
    void setCapture(forms::NativeHandle window) override;
    void releaseCapture() override {
        captureWindow = 0;
        ++releases;
    }

    // Feeds an event through the newest hook of its type; nothing when none is installed.
    // The result is the hook procedure's: nonzero means consumed.
    std::optional<std::intptr_t> sendKey(std::uintptr_t message, std::uint32_t vkCode,
                                         int nCode = 0);
    std::optional<std::intptr_t> sendMouse(std::uintptr_t message, forms::Point pt, int nCode = 0);
    // A key press (WM_KEYDOWN) or release (WM_KEYUP); true when a hook consumed it.
    bool keyDown(std::uint32_t vkCode);
    bool keyUp(std::uint32_t vkCode);
    // A mouse event at (x, y), the cursor moved there first; true when a hook consumed it.
    bool mouse(std::uintptr_t message, std::int32_t x, std::int32_t y);

    int installed(selection::HookType type) const;

    std::vector<std::int32_t> keysHeldElsewhere() const override { return heldElsewhere; }
    // Another program takes or frees keys: heldElsewhere changes and the hooks tell so.
    void holdElsewhere(std::vector<std::int32_t> keys) {
        heldElsewhere = std::move(keys);
        if (onKeysHeldElsewhereChanged) onKeysHeldElsewhereChanged();
    }

    bool failCapture = false;
    std::set<int> held;  // virtual keys held down
    std::vector<std::int32_t> heldElsewhere;
    forms::Point cursor;
    forms::NativeHandle captureWindow = 0;
    int releases = 0;
    bool failSetHook = false;
    bool refuseUnhook = false;
    std::intptr_t nextResult = 0;  // what the next hook in the chain answers
    std::vector<NextCall> passedOn;
    std::vector<selection::HookHandle> unhooked;
    std::map<selection::HookHandle, Hook> hooks;

  private:
    std::optional<std::intptr_t> send(selection::HookType type, int nCode, std::uintptr_t wParam,
                                      std::intptr_t lParam);

    selection::HookHandle next_ = 0x5001;
};

}  // namespace fakes
