#include "platform/wayland/wayland_input_hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdio>

#include "forms/failure.h"
#include "platform/wayland/selection_overlay.h"
#include "platform/wayland/wayland_screen_source.h"
#include "selection/hook_module.h"
#include "selection/hotkey_dispatch.h"

namespace wayland {

namespace {

using selection::KeyHeld;
using selection::WmKeyDown;
using selection::WmKeyUp;

std::uint32_t virtualKeyOf(int qtKey) {
    if (qtKey == Qt::Key_F9) return selection::VkF9;
    if (qtKey == Qt::Key_F11) return selection::VkF11;
    return 0;
}

}  // namespace

WaylandInputHooks::WaylandInputHooks(forms::Runtime& runtime, WaylandScreenSource& screen,
                                     SelectionOverlay& overlay)
    : runtime_(runtime), screen_(screen), overlay_(overlay) {
    QCoreApplication::instance()->installEventFilter(this);
}

WaylandInputHooks::~WaylandInputHooks() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

selection::HookHandle WaylandInputHooks::setHook(selection::HookType type,
                                                 selection::HookProc proc) {
    const selection::HookHandle handle = nextHandle_++;
    hooks_[handle] = Hook{type, std::move(proc)};
    return handle;
}

bool WaylandInputHooks::unhook(selection::HookHandle handle) { return hooks_.erase(handle) > 0; }

// Nothing follows grab's hooks: the events are grab's own.
std::intptr_t WaylandInputHooks::callNext(selection::HookHandle, int, std::uintptr_t,
                                          std::intptr_t) {
    return 0;
}

std::int16_t WaylandInputHooks::keyState(int virtualKey) {
    Qt::KeyboardModifier bit = Qt::NoModifier;
    if (virtualKey == selection::VkShift) bit = Qt::ShiftModifier;
    if (virtualKey == selection::VkControl) bit = Qt::ControlModifier;
    if (virtualKey == selection::VkMenu) bit = Qt::AltModifier;
    return modifiers_.testFlag(bit) && bit != Qt::NoModifier ? KeyHeld : std::int16_t{0};
}

forms::Point WaylandInputHooks::cursorPos() { return eventPoint_ ? *eventPoint_ : lastPoint_; }

void WaylandInputHooks::setCapture(forms::NativeHandle) {
    try {
        screen_.freeze();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: the selection cannot show the screen: %s\n", failure.what());
        throw forms::Failure(failure.what());
    }
    focusBefore_ = QApplication::activeWindow();
    std::vector<OutputPicture> outputs;
    const auto& rects = screen_.outputRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& names = screen_.outputNames();
        outputs.push_back(OutputPicture{i < names.size() ? names[i] : std::string(), rects[i]});
    }
    overlay_.show(screen_.frozenPicture(), outputs);
}

void WaylandInputHooks::releaseCapture() {
    const bool wasShown = overlay_.shown();
    overlay_.hide();
    // The overlay took the keyboard; the window that had it before gets it back, as on a
    // desktop where the selection never takes the focus.
    if (wasShown && focusBefore_ && focusBefore_->isVisible()) focusBefore_->activateWindow();
    focusBefore_ = nullptr;
    if (wasShown || screen_.frozen()) tidyAfterPendingWork();
}

// The capture of a finished selection is queued right after this call, as a zero timer, and
// must still read the frozen picture; the hidden overlay windows are destroyed after it too,
// so the file does not wait for that. Both wait one more turn behind the capture.
void WaylandInputHooks::tidyAfterPendingWork() {
    runtime_.startTimer(0, false, [this] {
        runtime_.startTimer(0, false, [this] {
            overlay_.dropHidden();
            if (!overlay_.shown()) screen_.thaw();
        });
    });
}

bool WaylandInputHooks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    // A key reaches the window first, then its focus widget and each parent in turn; the
    // hook sees it once, at the window.
    if (!watched->isWindowType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    modifiers_ = key->modifiers();
    const std::uint32_t virtualKey = virtualKeyOf(key->key());
    if (virtualKey == 0) return false;
    return deliverKey(virtualKey, event->type() == QEvent::KeyPress) != 0;
}

bool WaylandInputHooks::pressKey(std::uint32_t virtualKey) {
    // A shortcut's modifiers are the desktop's business: the action is the plain key.
    modifiers_ = Qt::NoModifier;
    const bool taken = deliverKey(virtualKey, true) != 0;
    deliverKey(virtualKey, false);
    return taken;
}

std::intptr_t WaylandInputHooks::deliverKey(std::uint32_t virtualKey, bool down) {
    selection::KeyboardEvent record;
    record.vkCode = virtualKey;
    return deliver(selection::HookType::Keyboard, down ? WmKeyDown : WmKeyUp,
                   reinterpret_cast<std::intptr_t>(&record));
}

void WaylandInputHooks::mouse(std::uint32_t message, int x, int y,
                              Qt::KeyboardModifiers modifiers) {
    modifiers_ = modifiers;
    selection::MouseEvent record;
    record.pt = {x, y};
    lastPoint_ = record.pt;
    eventPoint_ = record.pt;
    struct Forget {
        std::optional<forms::Point>& point;
        ~Forget() { point.reset(); }
    } forget{eventPoint_};
    deliver(selection::HookType::Mouse, message, reinterpret_cast<std::intptr_t>(&record));
}

std::intptr_t WaylandInputHooks::deliver(selection::HookType type, std::uintptr_t message,
                                         std::intptr_t record) {
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
        if (it->second.type != type) continue;
        // A copy: the procedure may remove its own hook while it runs.
        const selection::HookProc proc = it->second.proc;
        return proc(0, message, record);
    }
    return 0;
}

}  // namespace wayland
