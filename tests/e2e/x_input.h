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
    // Presses or releases the button where the pointer is.
    void button(unsigned number, bool down);

  private:
    void press(KeySym keysym, bool down);

    Display* display_;
};

}  // namespace e2e
