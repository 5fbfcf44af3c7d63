#include "selection/hotkey_dispatch.h"

#include <string>

#include "capture/capture_engine.h"
#include "forms/failure.h"
#include "forms/form.h"
#include "forms/label.h"
#include "forms/timer.h"

namespace selection {

std::string keyText(std::int32_t vkCode, std::int16_t mask) {
    return std::to_string(mask) + std::to_string(vkCode);
}

namespace {

// "F9", "F11", "F9和F11".
std::string keyNames(const std::vector<std::int32_t>& vkCodes) {
    std::string names;
    for (const std::int32_t vkCode : vkCodes) {
        if (!names.empty()) names += "和";
        names += 'F';
        names += std::to_string(vkCode - VkF9 + 9);
    }
    return names;
}

}  // namespace

std::string keysHeldText(const std::vector<std::int32_t>& vkCodes) {
    return "热键" + keyNames(vkCodes) + "已被其他程序占用!";
}

std::string keysFreeText(const std::vector<std::int32_t>& vkCodes) {
    return "热键" + keyNames(vkCodes) + "已可用.";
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
        return;
    }
    // The window comes back once the files in flight are written: it stays out of them, and
    // the status line it shows is final.
    main_.engine().afterWrites([&form] {
        form.show();
        // In front of every window, without staying on top.
        form.setTopMost(true);
        form.setTopMost(false);
    });
}

void HotkeyDispatch::startSelection() {
    // A screen that cannot be read for the selection ends this capture here, as one whose
    // copy failed: nothing else would tell the user that the key did nothing.
    if (!forms::goOn([&] { hooks_.setCapture(main_.form().hWnd()); })) {
        tracker_.SelectionUnreadable();
        return;
    }
    runtime_.setMousePointer(forms::MousePointer::Crosshair);
    hookModule_.InstallMouseHook();
    tracker_.BeginSelection();
    main_.statusLine().setCaption(SelectionHintText);
}

void HotkeyDispatch::CapClick() { HandleHotkey(VkF9, 0); }

void HotkeyDispatch::CapLostFocus() { runtime_.setMousePointer(forms::MousePointer::Default); }

void HotkeyDispatch::KeysHeldElsewhereChanged() {
    const std::vector<std::int32_t> held = hooks_.keysHeldElsewhere();
    forms::Label& status = main_.statusLine();
    std::string text;
    if (!held.empty()) {
        text = keysHeldText(held);
    } else if (!heldKeys_.empty() && status.caption() == heldText_) {
        // Only over its own warning: the line may tell of a capture by now.
        text = keysFreeText(heldKeys_);
    }
    heldKeys_ = held;
    heldText_ = text;
    if (!text.empty()) main_.form().raise([&] { status.setCaption(text); });
}

}  // namespace selection
