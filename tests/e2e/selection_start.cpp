#include "e2e/selection_start.h"

#include <X11/keysym.h>

#include "e2e/scenario_support.h"

namespace e2e {

bool startSelectionAt(XInput& input, GrabUnderTest& grab, int x, int y) {
    input.move(x, y);
    input.key(XK_F9);
    return waitFor(kEventually, [&] { return grab.selectionRunning(); });
}

bool selectRegion(XInput& input, GrabUnderTest& grab, int fromX, int fromY, int toX, int toY,
                  int stepMs) {
    if (!startSelectionAt(input, grab, fromX, fromY)) return false;
    input.drag(fromX, fromY, toX, toY, stepMs);
    return true;
}

}  // namespace e2e
