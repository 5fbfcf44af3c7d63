// What grab does about the X display itself: find out whether it can be reached before the
// toolkit aborts on it, and end with a message when it goes away.
#pragma once

namespace x11 {

// Whether the display named by $DISPLAY accepts a connection.
bool displayReachable();
// From now on, a lost connection to the display ends the program with a message and
// exit status 1 instead of a crash.
void exitWhenDisplayLost();

}  // namespace x11
