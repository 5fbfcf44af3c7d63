// What grab does about the X display itself: find out whether it can be reached before the
// toolkit aborts on it, and end with a message when it goes away.
#pragma once

#include <functional>
#include <string>

namespace x11 {

// Whether the display named by $DISPLAY accepts a connection.
bool displayReachable();
// Why grab cannot work on the default screen of $DISPLAY (one line), empty when it can:
// colour-mapped and grey screens (8 bits and less) have no pixels grab could save, and the
// toolkit crashes on them.
std::string unsupportedScreen();
// From now on, a lost connection to the display (on Xlib's connections or the toolkit's)
// ends the program with one line on stderr and exit status 1 instead of a crash. Called
// once the toolkit is up, as it sets Xlib's handler of its own.
void exitWhenDisplayLost();
// What to save before the program ends for a lost display; empty when there is nothing
// (any more). It must not need the display.
void setSaveOnDisplayLost(std::function<void()> save);

}  // namespace x11
