// Actions asked of the running copy: the same as the keys and the button behind them.
#include "app/form1.h"
#include "selection/hotkey_dispatch.h"

namespace app {

void Form1::perform(Action action) {
    switch (action) {
        case Action::Show:
            if (!visible()) {
                selection_->HandleHotkey(selection::VkF11, 0);
                return;
            }
            // Already shown, perhaps behind other windows: to the front, as F11 brings it.
            raise([this] { Ti_->setTimerEnabled(false); });
            raise([this] {
                setTopMost(true);
                setTopMost(false);
            });
            return;
        case Action::Region:
            selection_->HandleHotkey(selection::VkF9, 0);
            return;
        case Action::Toggle:
            selection_->HandleHotkey(selection::VkF11, 0);
            return;
        case Action::Once:
            Command2_->userClick();
            return;
    }
}

void Form1::performAtStart(Action action) {
    if (action == Action::Show || action == Action::Toggle) return;
    perform(action);
}

}  // namespace app
