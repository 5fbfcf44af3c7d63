// Waits that keep the program's windows drawing: a portal or a compositor answers through the
// event loop, and a frozen window would look hung while it does.
#pragma once

#include <functional>
#include <string>

namespace wayland {

// Runs the event loop, user input aside, until done() holds or timeoutMs have passed; whether
// it holds.
bool waitInEventLoop(const std::function<bool()>& done, int timeoutMs);

// A time limit as a failure message says it: "25 s".
std::string secondsText(int timeoutMs);

}  // namespace wayland
