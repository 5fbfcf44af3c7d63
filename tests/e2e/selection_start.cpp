/*
 * Plays a region selection with real pointer and key events, waiting before each stage for what
 * the program shows: first the running selection, then the red frame.
 */
#include "e2e/selection_start.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

#include "e2e/scenario_support.h"

namespace e2e {

bool startSelectionAt(XInput& input, GrabUnderTest& grab, int x, int y) {
    input.move(x, y);
    input.key(XK_F9);
    return waitFor(kEventually, [&] { return grab.selectionRunning(); });
}

bool moveUntilFramed(XInput& input, XSession& session, int x, int y, const Rect& expected) {
    return waitFor(kEventually, [&] {
        input.move(x, y);
        if (waitFor(1, [&] { return redFrameAround(session, expected); })) return true;
        // A move to where the pointer already rests may bring no motion event, so stepping aside
        // makes the next round's move a real one.
        input.move(x + 1, y);
        sleepMs(60);
        return false;
    });
}

bool dragRegion(XInput& input, XSession& session, int fromX, int fromY, int toX, int toY,
                int stepMs) {
    input.move(fromX, fromY);
    input.button(1, true);
    constexpr int kSteps = 4;
    for (int step = 1; step < kSteps; ++step) {
        sleepMs(stepMs);
        // Stops three quarters of the way and leaves the end point to moveUntilFramed. From 100 to
        // 220, x becomes 130, 160 and 190.
        input.move(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
    }
    sleepMs(stepMs);
    const Rect rectangle{std::min(fromX, toX), std::min(fromY, toY), std::abs(toX - fromX),
                         std::abs(toY - fromY)};
    const bool framed = moveUntilFramed(input, session, toX, toY, rectangle);
    // Released even when the frame never showed, so that no button stays down for later input.
    input.button(1, false);
    return framed;
}

bool selectRegion(XInput& input, GrabUnderTest& grab, XSession& session, int fromX, int fromY,
                  int toX, int toY, int stepMs) {
    return startSelectionAt(input, grab, fromX, fromY) &&
           dragRegion(input, session, fromX, fromY, toX, toY, stepMs);
}

}  // namespace e2e
