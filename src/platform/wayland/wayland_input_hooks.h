// The hooks on Wayland, where no client sees input meant for others: F9 and F11 reach the
// keyboard hook from grab's own windows and from the desktop's shortcuts (actions); the
// mouse hook gets the pointer over the selection overlay, which setCapture shows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>

#include "forms/runtime.h"
#include "selection/input_hooks.h"

namespace wayland {

class SelectionOverlay;
class WaylandScreenSource;

class WaylandInputHooks : public QObject, public selection::InputHooks {
  public:
    WaylandInputHooks(forms::Runtime& runtime, WaylandScreenSource& screen,
                      SelectionOverlay& overlay);
    ~WaylandInputHooks() override;

    selection::HookHandle setHook(selection::HookType type, selection::HookProc proc) override;
    bool unhook(selection::HookHandle handle) override;
    std::intptr_t callNext(selection::HookHandle handle, int nCode, std::uintptr_t wParam,
                           std::intptr_t lParam) override;
    std::int16_t keyState(int virtualKey) override;
    forms::Point cursorPos() override;
    void setCapture(forms::NativeHandle window) override;
    void releaseCapture() override;

    // A key press and release as a desktop shortcut delivers them; whether a hook took it.
    bool pressKey(std::uint32_t virtualKey);
    // A pointer event over the overlay, in desktop pixels.
    void mouse(std::uint32_t message, int x, int y, Qt::KeyboardModifiers modifiers);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Hook {
        selection::HookType type;
        selection::HookProc proc;
    };
    std::intptr_t deliver(selection::HookType type, std::uintptr_t message, std::intptr_t record);
    std::intptr_t deliverKey(std::uint32_t virtualKey, bool down);
    void tidyAfterPendingWork();

    forms::Runtime& runtime_;
    WaylandScreenSource& screen_;
    SelectionOverlay& overlay_;
    std::map<selection::HookHandle, Hook> hooks_;
    selection::HookHandle nextHandle_ = 1;
    Qt::KeyboardModifiers modifiers_;
    forms::Point lastPoint_;
    std::optional<forms::Point> eventPoint_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace wayland
