/*
 * Keeps the installed hook procedures in a map under rising handles and runs a test's events
 * through the newest one of the matching type. keyDown, keyUp and mouse go through sendKey or
 * sendMouse, which pack the event into a record and hand it to send. Older hooks are not run in
 * turn: a procedure that passes an event on does so through callNext, which notes the call and
 * answers nextResult. The failure switches are read at the time of each call, so a test can flip
 * them midway.
 */
#include "fakes/fake_hooks.h"

#include "forms/failure.h"

namespace fakes {

// Returns 0 on failure and uses up no handle; real handles start at 0x5001, so 0 cannot be
// mistaken for one.
selection::HookHandle FakeHooks::setHook(selection::HookType type, selection::HookProc proc) {
    if (failSetHook) return 0;
    const selection::HookHandle handle = next_++;
    hooks[handle] = Hook{type, std::move(proc)};
    // As on X11: the keyboard hook finds at once which keys another program holds.
    if (type == selection::HookType::Keyboard && !heldElsewhere.empty() &&
        onKeysHeldElsewhereChanged) {
        // The hook is already in the map here, but the caller of setHook does not have its handle
        // yet.
        onKeysHeldElsewhereChanged();
    }
    return handle;
}

// A refused removal leaves the hook installed and receiving events. An unknown handle, or one
// removed before, gives false and is not added to unhooked.
bool FakeHooks::unhook(selection::HookHandle handle) {
    if (refuseUnhook) return false;
    auto it = hooks.find(handle);
    if (it == hooks.end()) return false;
    hooks.erase(it);
    unhooked.push_back(handle);
    return true;
}

std::intptr_t FakeHooks::callNext(selection::HookHandle handle, int nCode, std::uintptr_t wParam,
                                  std::intptr_t lParam) {
    passedOn.push_back({handle, nCode, wParam, lParam});
    return nextResult;
}

void FakeHooks::setCapture(forms::NativeHandle window) {
    // Thrown before the assignment, so captureWindow keeps its earlier value.
    if (failCapture) throw forms::Failure("the screen cannot be read");
    captureWindow = window;
}

std::int16_t FakeHooks::keyState(int virtualKey) {
    // The top bit makes the result negative as a 16-bit number (0x8001 is -32767), so a held key
    // shows both to a sign test and to a mask with 0x8000.
    return held.count(virtualKey) ? static_cast<std::int16_t>(0x8000 | 0x0001) : 0;
}

int FakeHooks::installed(selection::HookType type) const {
    int count = 0;
    for (const auto& [handle, hook] : hooks) count += hook.type == type ? 1 : 0;
    return count;
}

std::optional<std::intptr_t> FakeHooks::send(selection::HookType type, int nCode,
                                             std::uintptr_t wParam, std::intptr_t lParam) {
    // The map is ordered by handle and handles only rise, so going backwards meets the newest hook
    // first.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        if (it->second.type != type) continue;
        // A copy: the procedure may remove its own hook while it runs.
        const selection::HookProc proc = it->second.proc;
        return proc(nCode, wParam, lParam);
    }
    return std::nullopt;
}

std::optional<std::intptr_t> FakeHooks::sendKey(std::uintptr_t message, std::uint32_t vkCode,
                                                int nCode) {
    // The record lives on this stack frame, so the address in lParam is good only until the
    // procedure returns; one that needs the event later must copy it.
    selection::KeyboardEvent record;
    record.vkCode = vkCode;
    return send(selection::HookType::Keyboard, nCode, message,
                reinterpret_cast<std::intptr_t>(&record));
}

std::optional<std::intptr_t> FakeHooks::sendMouse(std::uintptr_t message, forms::Point pt,
                                                  int nCode) {
    selection::MouseEvent record;
    record.pt = pt;
    return send(selection::HookType::Mouse, nCode, message,
                reinterpret_cast<std::intptr_t>(&record));
}

// With no hook installed the answer is false, the same as for an event let through; sendKey tells
// the two apart. held is left alone, so keyState does not follow these events.
bool FakeHooks::keyDown(std::uint32_t vkCode) { return sendKey(0x100, vkCode).value_or(0) != 0; }

bool FakeHooks::keyUp(std::uint32_t vkCode) { return sendKey(0x101, vkCode).value_or(0) != 0; }

bool FakeHooks::mouse(std::uintptr_t message, std::int32_t x, std::int32_t y) {
    // Set before the event goes out, so a procedure that asks cursorPos sees the new place. It
    // stays there even when the event is consumed.
    cursor = {x, y};
    return sendMouse(message, {x, y}).value_or(0) != 0;
}

}  // namespace fakes
