/*
 * Injects pointer and key events through XTest on a display connection that the caller keeps open.
 * Typing is built from key strokes, and those from single presses. Each event is followed by
 * XSync, so the server has processed it before the call goes on, and mostly by a short pause for
 * the program under test.
 */
#include "e2e/x_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

}  // namespace

XInput::XInput(Display* display) : display_(display) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        throw std::runtime_error("the X server has no XTest");
    }
}

void XInput::move(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    settle();
}

void XInput::click(int x, int y, unsigned button) {
    move(x, y);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XSync(display_, False);
    settle();
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
    settle();
}

void XInput::press(KeySym keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
    settle();
}

void XInput::key(KeySym keysym, std::initializer_list<KeySym> modifiers) {
    // Modifiers go down in the given order and come up in reverse, so they enclose the key.
    for (KeySym modifier : modifiers) press(modifier, true);
    press(keysym, true);
    press(keysym, false);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) press(*it, false);
}

void XInput::type(const std::string& text) {
    for (char c : text) {
        // Printable ASCII characters are their own keysyms.
        const KeySym keysym = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (code == 0) throw std::runtime_error(std::string("cannot type ") + c);
        // Compares with the key's unshifted symbol: for 'A' the key yields 'a', so Shift is held,
        // while 'a' matches and is typed plainly.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
        if (shifted) {
            key(keysym, {XK_Shift_L});
        } else {
            key(keysym);
        }
    }
}

// Unlike click, this adds no pause and leaves the button as set, so a caller can move the pointer
// between press and release.
void XInput::button(unsigned number, bool down) {
    XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
    XSync(display_, False);
}

}  // namespace e2e
