/*
 * Ties the hook module, the tracker and the dispatcher together. Key events go from the hook
 * module to the dispatcher and mouse events to the tracker, through two callbacks; the dispatcher
 * installs the mouse hook and the tracker removes it. The public methods forward to whichever part
 * does the work.
 */
#include "selection/selection_module.h"

#include "selection/hook_module.h"
#include "selection/hotkey_dispatch.h"
#include "selection/selection_tracker.h"

namespace selection {

struct SelectionModule::Impl {
    Impl(forms::Runtime& runtime, InputHooks& hooks, MainWindow& mainWindow,
         capture::ScreenSource& screen)
        : hooks(hooks),
          hookModule(
              hooks,
              [this](std::int32_t vkCode, std::int16_t mask) {
                  // dispatch and tracker are constructed after these callbacks are made, so
                  // neither callback may run before the constructor has finished.
                  return dispatch.HandleHotkey(vkCode, mask);
              },
              [this](std::uint32_t message, std::int16_t mask, std::int32_t x, std::int32_t y) {
                  return tracker.HandleSelectionMouse(message, mask, x, y);
              }),
          tracker(runtime, hooks, hookModule, mainWindow, screen),
          dispatch(runtime, hooks, hookModule, tracker, mainWindow) {}

    InputHooks& hooks;
    // Before the tracker and the dispatcher, which hold it.
    HookModule hookModule;
    // Declared before dispatch, which holds a reference to it and so must be destroyed first.
    SelectionTracker tracker;
    HotkeyDispatch dispatch;
};

SelectionModule::SelectionModule(forms::Runtime& runtime, InputHooks& hooks, MainWindow& mainWindow,
                                 capture::ScreenSource& screen)
    : impl_(std::make_unique<Impl>(runtime, hooks, mainWindow, screen)) {}

// The callback captures this module, while the hooks belong to the caller and may outlive it.
SelectionModule::~SelectionModule() { impl_->hooks.onKeysHeldElsewhereChanged = nullptr; }

void SelectionModule::InstallKeyboardHook() {
    // Set before the hook is installed, because setHook may already report held keys.
    impl_->hooks.onKeysHeldElsewhereChanged = [this] { impl_->dispatch.KeysHeldElsewhereChanged(); };
    impl_->hookModule.InstallKeyboardHook();
}

void SelectionModule::RemoveKeyboardHook() { impl_->hookModule.RemoveKeyboardHook(); }

std::int32_t SelectionModule::HandleHotkey(std::int32_t vkCode, std::int16_t mask) {
    return impl_->dispatch.HandleHotkey(vkCode, mask);
}

void SelectionModule::CapClick() { impl_->dispatch.CapClick(); }

void SelectionModule::CapLostFocus() { impl_->dispatch.CapLostFocus(); }

void SelectionModule::ReleaseShowRectObj() { impl_->tracker.ReleaseShowRectObj(); }

HookModule& SelectionModule::hookModule() { return impl_->hookModule; }

SelectionTracker& SelectionModule::tracker() { return impl_->tracker; }

}  // namespace selection
