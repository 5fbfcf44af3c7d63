#include "selection/hotkey_dispatch.h"

#include <string>

#include "forms/form.h"
#include "forms/label.h"
#include "forms/timer.h"

namespace selection {

std::string keyText(std::int32_t vkCode, std::int16_t mask) {
    return std::to_string(mask) + std::to_string(vkCode);
}

HotkeyDispatch::HotkeyDispatch(forms::Runtime& runtime, InputHooks& hooks, HookModule& hookModule,
                               SelectionTracker& tracker, MainWindow& mainWindow)
    : runtime_(runtime),
      hooks_(hooks),
      hookModule_(hookModule),
      tracker_(tracker),
      main_(mainWindow) {}

std::int32_t HotkeyDispatch::HandleHotkey(std::int32_t vkCode, std::int16_t mask) {
    static const std::string f11 = keyText(VkF11, 0);
    static const std::string f9 = keyText(VkF9, 0);
    const std::string text = keyText(vkCode, mask);
    // The key is consumed even when its action fails part way; the failure ends the action.
    if (text == f11) {
        main_.form().raise([&] { toggleMainWindow(); });
        // Repeated capture stops even when the window could not be shown.
        main_.form().raise([&] { main_.repeatTimer().setTimerEnabled(false); });
        return 1;
    }
    if (text == f9) {
        main_.form().raise([&] {
            if (tracker_.SelectMode == 0) {
                startSelection();
            } else {
                tracker_.EndSelection();
            }
        });
        return 1;
    }
    return 0;
}

void HotkeyDispatch::toggleMainWindow() {
    forms::Form& form = main_.form();
    if (form.visible()) {
        form.hide();
    } else {
        form.show();
        // In front of every window, without staying on top.
        form.setTopMost(true);
        form.setTopMost(false);
    }
}

void HotkeyDispatch::startSelection() {
    hooks_.setCapture(main_.form().hWnd());
    runtime_.setMousePointer(forms::MousePointer::Crosshair);
    hookModule_.InstallMouseHook();
    tracker_.BeginSelection();
    main_.statusLine().setCaption(SelectionHintText);
}

void HotkeyDispatch::CapClick() { HandleHotkey(VkF9, 0); }

void HotkeyDispatch::CapLostFocus() { runtime_.setMousePointer(forms::MousePointer::Default); }

}  // namespace selection
