// Real input for the program under test, through the XTest extension.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace e2e {

class XInput {
  public:
    explicit XInput(Display* display);

    void move(int x, int y);
    void click(int x, int y, unsigned button = 1);
    // Presses and releases the key of keysym, with modifiers (keysyms) held around it.
    void key(KeySym keysym, std::initializer_list<KeySym> modifiers = {});
    // Types printable ASCII text key by key.
    void type(const std::string& text);
    // A drag with the left button from (fromX, fromY) to (toX, toY) in four moves stepMs
    // apart (far enough that a selection takes each one), and the release.
    void drag(int fromX, int fromY, int toX, int toY, int stepMs);

  private:
    void press(KeySym keysym, bool down);

    Display* display_;
};

}  // namespace e2e
