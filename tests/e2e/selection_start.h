// A region selection started as a user starts one, with F9, and the drag only once the
// program shows from outside that the selection runs: a press before that is lost, or
// begins the rectangle part way along the drag.
#pragma once

#include "e2e/grab_under_test.h"
#include "e2e/x_input.h"

namespace e2e {

// F9 with the pointer at (x, y); true once the selection runs, false when none started
// within kEventually.
bool startSelectionAt(XInput& input, GrabUnderTest& grab, int x, int y);

// F9 at (fromX, fromY), then, once the selection runs, a drag with the left button to
// (toX, toY) in moves stepMs apart and the release; false, with nothing pressed, when no
// selection started.
bool selectRegion(XInput& input, GrabUnderTest& grab, int fromX, int fromY, int toX, int toY,
                  int stepMs);

}  // namespace e2e
