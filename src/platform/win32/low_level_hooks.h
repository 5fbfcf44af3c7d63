// System-wide keyboard and mouse hooks over WH_KEYBOARD_LL and WH_MOUSE_LL.
#pragma once

#include "selection/input_hooks.h"

namespace win32 {

// Low-level hook procedures get no user data, so the procedure of each hook type is kept
// process-wide: installing a hook of a type makes its procedure the one that type calls.
class LowLevelHooks : public selection::InputHooks {
  public:
    selection::HookHandle setHook(selection::HookType type, selection::HookProc proc) override;
    bool unhook(selection::HookHandle handle) override;
    std::intptr_t callNext(selection::HookHandle handle, int nCode, std::uintptr_t wParam,
                           std::intptr_t lParam) override;
    std::int16_t keyState(int virtualKey) override;
    forms::Point cursorPos() override;
    void setCapture(forms::NativeHandle window) override;
    void releaseCapture() override;
};

}  // namespace win32
