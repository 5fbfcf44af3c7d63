// The system-wide hooks on X11: F9 and F11 grabbed on the root window, the pointer grabbed
// during a selection, and X events turned into the hooks' key codes and mouse messages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/x_connection.h"
#include "selection/input_hooks.h"

class QSocketNotifier;
class QTimer;

namespace x11 {

// A pointer event in the hooks' terms; message 0 for an event no hook sees.
struct MouseMessage {
    std::uint32_t message = 0;
    std::uint32_t mouseData = 0;
};
MouseMessage mouseMessage(const XEvent& event);

class X11InputHooks : public selection::InputHooks {
  public:
    // Opens a connection of its own to the display that sameDisplay is on, so that no other
    // code reads its events off the queue.
    explicit X11InputHooks(const std::shared_ptr<XConnection>& sameDisplay);
    ~X11InputHooks() override;

    selection::HookHandle setHook(selection::HookType type, selection::HookProc proc) override;
    bool unhook(selection::HookHandle handle) override;
    std::intptr_t callNext(selection::HookHandle handle, int nCode, std::uintptr_t wParam,
                           std::intptr_t lParam) override;
    std::int16_t keyState(int virtualKey) override;
    forms::Point cursorPos() override;
    void setCapture(forms::NativeHandle window) override;
    void releaseCapture() override;
    std::vector<std::int32_t> keysHeldElsewhere() const override;

  private:
    struct Hook {
        selection::HookType type;
        selection::HookProc proc;
    };

    // Grabs every key not grabbed yet; a key another client holds is tried again each
    // second until it is free.
    void grabKeys();
    bool grabKey(KeyCode code);
    void ungrabKeys();
    bool grabPointer();
    int hooksOf(selection::HookType type) const;
    const Hook* newest(selection::HookType type) const;
    void dispatch(const XEvent& event);
    void deliver(selection::HookType type, std::uintptr_t message, std::intptr_t record);
    // Events can reach the queue during any request's round trip, where the socket shows
    // nothing more to read: the queue is drained again once the current call has returned.
    void afterRequest();
    void drain();

    std::shared_ptr<XConnection> connection_;
    Display* display_;
    Window root_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<KeyCode> keyCodes_;  // F9, F11
    std::vector<std::int32_t> virtualKeys_;  // theirs, in the same order
    std::vector<bool> keyGrabbed_;
    std::vector<bool> heldElsewhere_;
    std::vector<bool> toldOnStderr_;
    std::unique_ptr<QTimer> retry_;
    std::vector<unsigned int> lockCombos_;
    Cursor crosshair_ = 0;
    unsigned int lastState_ = 0;
    std::optional<forms::Point> eventPoint_;  // of the pointer event being handled
    std::map<selection::HookHandle, Hook> hooks_;
    selection::HookHandle nextHandle_ = 1;
    bool draining_ = false;
    bool drainPosted_ = false;
};

}  // namespace x11
