// clang-format off
// Qt and the model before Xlib: Xlib's macros (None, Bool, Status) break their headers.
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "selection/hook_module.h"
#include "selection/hotkey_dispatch.h"
#include "platform/x11/x11_input_hooks.h"

#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "platform/x11/x_error_trap.h"
// clang-format on

namespace x11 {

namespace {

using selection::KeyHeld;
constexpr std::uint32_t VkF9 = selection::VkF9;
constexpr std::uint32_t VkF11 = selection::VkF11;
constexpr std::uint32_t WheelDelta = 120;
constexpr unsigned int PointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// A free key is grabbed within this long of its release by another client.
constexpr int kRetryMs = 1000;

// The modifier bit a lock key sits on, 0 when no modifier carries it.
unsigned int modifierOf(Display* display, KeySym lockKey) {
    const KeyCode lock = XKeysymToKeycode(display, lockKey);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map && lock != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == lock) {
                    mask = 1u << modifier;
                    break;
                }
            }
        }
    }
    if (map) XFreeModifiermap(map);
    return mask;
}

// Every combination of the lock modifiers (CapsLock, NumLock, ScrollLock where a modifier
// carries it): a passive grab matches one exact modifier state, and a lock left on must
// not take the keys away.
std::vector<unsigned int> lockCombinations(Display* display) {
    std::vector<unsigned int> locks{LockMask};
    for (KeySym key : {XK_Num_Lock, XK_Scroll_Lock}) {
        const unsigned int mask = modifierOf(display, key);
        bool known = false;
        for (unsigned int other : locks) known |= other == mask;
        if (mask != 0 && !known) locks.push_back(mask);
    }
    std::vector<unsigned int> combinations{0};
    for (unsigned int lock : locks) {
        const std::size_t before = combinations.size();
        for (std::size_t i = 0; i < before; ++i) combinations.push_back(combinations[i] | lock);
    }
    return combinations;
}

const char* keyName(std::uint32_t virtualKey) { return virtualKey == VkF9 ? "F9" : "F11"; }

}  // namespace

MouseMessage mouseMessage(const XEvent& event) {
    if (event.type == MotionNotify) return {0x200, 0};
    if (event.type != ButtonPress && event.type != ButtonRelease) return {};
    const bool press = event.type == ButtonPress;
    switch (event.xbutton.button) {
        case Button1:
            return {press ? 0x201u : 0x202u, 0};
        case Button2:
            return {press ? 0x207u : 0x208u, 0};
        case Button3:
            return {press ? 0x204u : 0x205u, 0};
        // A wheel step is a press and a release on X11, one message on Windows: the press.
        case Button4:
            return {press ? 0x20Au : 0u, WheelDelta << 16};
        case Button5:
            return {press ? 0x20Au : 0u, static_cast<std::uint32_t>(-WheelDelta) << 16};
        case 6:
            return {press ? 0x20Eu : 0u, static_cast<std::uint32_t>(-WheelDelta) << 16};
        case 7:
            return {press ? 0x20Eu : 0u, WheelDelta << 16};
        case 8:
            return {press ? 0x20Bu : 0x20Cu, 1u << 16};  // XBUTTON1
        case 9:
            return {press ? 0x20Bu : 0x20Cu, 2u << 16};  // XBUTTON2
        default:
            return {};
    }
}

X11InputHooks::X11InputHooks(const std::shared_ptr<XConnection>& sameDisplay)
    : connection_(XConnection::open(DisplayString(sameDisplay->display()))),
      display_(connection_->display()),
      root_(connection_->root()) {
    keyCodes_ = {XKeysymToKeycode(display_, XK_F9), XKeysymToKeycode(display_, XK_F11)};
    virtualKeys_ = {VkF9, VkF11};
    keyGrabbed_.assign(keyCodes_.size(), false);
    heldElsewhere_.assign(keyCodes_.size(), false);
    toldOnStderr_.assign(keyCodes_.size(), false);
    lockCombos_ = lockCombinations(display_);
    // Held keys repeat as release and press pairs, so every repeat reaches the hook as a press.
    XkbSetDetectableAutoRepeat(display_, False, nullptr);
    crosshair_ = XCreateFontCursor(display_, XC_crosshair);
    XFlush(display_);
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { drain(); });
    retry_ = std::make_unique<QTimer>();
    retry_->setInterval(kRetryMs);
    QObject::connect(retry_.get(), &QTimer::timeout, retry_.get(), [this] {
        grabKeys();
        afterRequest();
    });
    drain();
}

X11InputHooks::~X11InputHooks() {
    notifier_.reset();
    // Closing the connection ends its grabs too; ungrabbing first leaves nothing to chance.
    if (hooksOf(selection::HookType::Keyboard) > 0) ungrabKeys();
    if (hooksOf(selection::HookType::Mouse) > 0) XUngrabPointer(display_, CurrentTime);
    XFreeCursor(display_, crosshair_);
    XFlush(display_);
}

int X11InputHooks::hooksOf(selection::HookType type) const {
    int count = 0;
    for (const auto& [handle, hook] : hooks_) count += hook.type == type ? 1 : 0;
    return count;
}

const X11InputHooks::Hook* X11InputHooks::newest(selection::HookType type) const {
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
        if (it->second.type == type) return &it->second;
    }
    return nullptr;
}

void X11InputHooks::grabKeys() {
    bool changed = false;
    bool missing = false;
    for (std::size_t i = 0; i < keyCodes_.size(); ++i) {
        // A key the keyboard does not have cannot be grabbed, nor held by anyone.
        if (keyGrabbed_[i] || keyCodes_[i] == 0) continue;
        keyGrabbed_[i] = grabKey(keyCodes_[i]);
        const bool held = !keyGrabbed_[i];
        changed |= held != heldElsewhere_[i];
        heldElsewhere_[i] = held;
        missing |= held;
        if (held && !toldOnStderr_[i]) {
            toldOnStderr_[i] = true;
            std::fprintf(stderr,
                         "grab: %s is held by another program; grab takes it as soon as it is "
                         "free\n",
                         keyName(virtualKeys_[i]));
        }
    }
    if (missing) {
        if (!retry_->isActive()) retry_->start();
    } else {
        retry_->stop();
    }
    if (changed && onKeysHeldElsewhereChanged) onKeysHeldElsewhereChanged();
}

bool X11InputHooks::grabKey(KeyCode code) {
    XErrorTrap trap(display_);
    for (unsigned int locks : lockCombos_) {
        XGrabKey(display_, code, locks, root_, False, GrabModeAsync, GrabModeAsync);
    }
    // BadAccess: another client holds the key in one of the lock states. The others are
    // given back, so the key is either grab's in every state or waits.
    if (trap.ok()) return true;
    for (unsigned int locks : lockCombos_) XUngrabKey(display_, code, locks, root_);
    return false;
}

std::vector<std::int32_t> X11InputHooks::keysHeldElsewhere() const {
    std::vector<std::int32_t> held;
    for (std::size_t i = 0; i < heldElsewhere_.size(); ++i) {
        if (heldElsewhere_[i]) held.push_back(virtualKeys_[i]);
    }
    return held;
}

void X11InputHooks::ungrabKeys() {
    retry_->stop();
    XErrorTrap trap(display_);
    for (std::size_t i = 0; i < keyCodes_.size(); ++i) {
        if (keyGrabbed_[i]) {
            for (unsigned int locks : lockCombos_) XUngrabKey(display_, keyCodes_[i], locks, root_);
        }
        keyGrabbed_[i] = false;
        heldElsewhere_[i] = false;
    }
}

bool X11InputHooks::grabPointer() {
    XErrorTrap trap(display_);
    const int status = XGrabPointer(display_, root_, False, PointerEvents, GrabModeAsync,
                                    GrabModeAsync, None, crosshair_, CurrentTime);
    return trap.ok() && status == GrabSuccess;
}

selection::HookHandle X11InputHooks::setHook(selection::HookType type, selection::HookProc proc) {
    // The grab is shared by all hooks of a type and made by the first. The keyboard hook is
    // installed even while another client holds a key: it gets the key once it is free.
    bool installed = hooksOf(type) > 0;
    if (!installed && type == selection::HookType::Keyboard) {
        grabKeys();
        installed = true;
    }
    if (!installed) installed = grabPointer();
    afterRequest();
    if (!installed) return 0;
    const selection::HookHandle handle = nextHandle_++;
    hooks_[handle] = Hook{type, std::move(proc)};
    return handle;
}

bool X11InputHooks::unhook(selection::HookHandle handle) {
    auto it = hooks_.find(handle);
    if (it == hooks_.end()) return false;
    const selection::HookType type = it->second.type;
    hooks_.erase(it);
    if (hooksOf(type) == 0) {
        if (type == selection::HookType::Keyboard) {
            ungrabKeys();
        } else {
            XUngrabPointer(display_, CurrentTime);
        }
        afterRequest();
    }
    return true;
}

std::intptr_t X11InputHooks::callNext(selection::HookHandle, int, std::uintptr_t, std::intptr_t) {
    // Only events a hook consumes are grabbed (F9 and F11 without modifiers, the pointer's
    // buttons during a selection); moves reach the pointer whatever the hook answers.
    return 0;
}

std::int16_t X11InputHooks::keyState(int virtualKey) {
    unsigned int mask = 0;
    if (virtualKey == selection::VkShift) mask = ShiftMask;
    if (virtualKey == selection::VkControl) mask = ControlMask;
    if (virtualKey == selection::VkMenu) mask = Mod1Mask;
    return (lastState_ & mask) != 0 ? KeyHeld : std::int16_t{0};
}

forms::Point X11InputHooks::cursorPos() {
    // Events are read in batches: while one is handled, the pointer is where that event left
    // it, and a query would tell where a later one, still queued, did.
    if (eventPoint_) return *eventPoint_;
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int state = 0;
    XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &state);
    afterRequest();
    return {rootX, rootY};
}

// The pointer grab of the mouse hook already sends every pointer event here.
void X11InputHooks::setCapture(forms::NativeHandle) {}

void X11InputHooks::releaseCapture() {}

void X11InputHooks::dispatch(const XEvent& event) {
    if (event.type == KeyPress || event.type == KeyRelease) {
        const KeyCode code = static_cast<KeyCode>(event.xkey.keycode);
        selection::KeyboardEvent record;
        if (code == keyCodes_[0]) record.vkCode = VkF9;
        if (code == keyCodes_[1]) record.vkCode = VkF11;
        if (record.vkCode == 0) return;
        record.scanCode = code;
        record.time = static_cast<std::uint32_t>(event.xkey.time);
        lastState_ = event.xkey.state;
        deliver(selection::HookType::Keyboard,
                event.type == KeyPress ? selection::WmKeyDown : selection::WmKeyUp,
                reinterpret_cast<std::intptr_t>(&record));
        return;
    }
    const MouseMessage mapped = mouseMessage(event);
    if (mapped.message == 0) return;
    selection::MouseEvent record;
    if (event.type == MotionNotify) {
        record.pt = {event.xmotion.x_root, event.xmotion.y_root};
        record.time = static_cast<std::uint32_t>(event.xmotion.time);
        lastState_ = event.xmotion.state;
    } else {
        record.pt = {event.xbutton.x_root, event.xbutton.y_root};
        record.time = static_cast<std::uint32_t>(event.xbutton.time);
        lastState_ = event.xbutton.state;
    }
    record.mouseData = mapped.mouseData;
    eventPoint_ = record.pt;
    struct Forget {
        std::optional<forms::Point>& point;
        ~Forget() { point.reset(); }
    } forget{eventPoint_};
    deliver(selection::HookType::Mouse, mapped.message, reinterpret_cast<std::intptr_t>(&record));
}

void X11InputHooks::deliver(selection::HookType type, std::uintptr_t message,
                            std::intptr_t record) {
    const Hook* hook = newest(type);
    if (!hook) return;
    // A copy: the procedure may remove its own hook while it runs.
    const selection::HookProc proc = hook->proc;
    proc(0, message, record);
}

void X11InputHooks::afterRequest() {
    XFlush(display_);
    if (drainPosted_ || draining_) return;
    drainPosted_ = true;
    QMetaObject::invokeMethod(
        notifier_.get(),
        [this] {
            drainPosted_ = false;
            drain();
        },
        Qt::QueuedConnection);
}

void X11InputHooks::drain() {
    if (draining_) return;
    draining_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{draining_};
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
    }
}

}  // namespace x11
