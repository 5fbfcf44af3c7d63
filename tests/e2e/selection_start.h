// A region selection made as a user makes one, with F9 and a drag, at the program's pace: the
// drag begins only once the program shows from outside that the selection runs (a press
// before that is lost, or begins the rectangle part way along the drag), and the button comes
// up only once the red frame shows the rectangle (the selection takes a move only 20 ms after
// the last one it took, and a loaded machine hands it several moves at once).
#pragma once

#include "e2e/grab_under_test.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

namespace e2e {

// F9 with the pointer at (x, y); true once the selection runs, false when none started
// within kEventually.
bool startSelectionAt(XInput& input, GrabUnderTest& grab, int x, int y);

// With the left button held, moves the pointer to (x, y) until the red frame shows around
// expected, trying again from one pixel aside while it does not; false when it never did.
bool moveUntilFramed(XInput& input, XSession& session, int x, int y, const Rect& expected);

// The left button pressed at (fromX, fromY), moves stepMs apart to (toX, toY) until the
// frame shows the rectangle between them, and the release; false when the frame never showed.
bool dragRegion(XInput& input, XSession& session, int fromX, int fromY, int toX, int toY,
                int stepMs);

// startSelectionAt and dragRegion; false, with nothing pressed, when no selection started.
bool selectRegion(XInput& input, GrabUnderTest& grab, XSession& session, int fromX, int fromY,
                  int toX, int toY, int stepMs);

}  // namespace e2e
