/*
 * Turns the mouse messages of a selection into a rectangle and then into a saved picture. A left
 * press sets the anchor, moves reshape the rectangle and its outline, and the release ends the
 * mode and leaves the copy to a timer. The Sel fields carry the rectangle between messages, in
 * screen pixels. BeginSelection has to empty it first, since a size of zero is what tells
 * FinishSelection to capture nothing.
 */
#include "selection/selection_tracker.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "capture/capture_engine.h"
#include "forms/failure.h"
#include "forms/form.h"
#include "forms/label.h"

namespace selection {

namespace {

// Readings of the clock are floating point; a gap of exactly the interval counts as enough,
// also after months of uptime, where a reading in seconds has nanoseconds of rounding.
constexpr double ClockSlack = 1e-7;

std::int32_t sign(std::int32_t value) { return (value > 0) - (value < 0); }

}  // namespace

SelectionTracker::SelectionTracker(forms::Runtime& runtime, InputHooks& hooks,
                                   HookModule& hookModule, MainWindow& mainWindow,
                                   capture::ScreenSource& screen)
    : runtime_(runtime),
      hooks_(hooks),
      hookModule_(hookModule),
      main_(mainWindow),
      screen_(screen) {}

SelectionTracker::~SelectionTracker() {
    // The timer callbacks capture this tracker, so those still waiting must not fire after it is
    // gone; their captures are dropped.
    for (forms::TimerId id : pendingCaptures_) runtime_.stopTimer(id);
}

clsShowRect& SelectionTracker::ShowRectObj() {
    // Also creates a new outline when one is needed after ReleaseShowRectObj.
    if (!showRectObj_) showRectObj_ = std::make_unique<clsShowRect>(runtime_, screen_);
    return *showRectObj_;
}

void SelectionTracker::setStatus(const std::string& text) { main_.statusLine().setCaption(text); }

std::int32_t SelectionTracker::HandleSelectionMouse(std::uint32_t message, std::int16_t mask,
                                                    std::int32_t x, std::int32_t y) {
    // The hook procedure must return whatever happens here; a failure ends the action only.
    switch (message) {
        case WmMouseMove:
            main_.form().raise([&] { TrackSelection(mask, x, y); });
            return 0;
        case WmLButtonDown:
            // Read from the cursor, not from x and y, because TrackSelection measures the size
            // from the cursor too.
            AnchorPt = hooks_.cursorPos();
            IsDragging = true;
            return 1;
        case WmLButtonUp:
            main_.form().raise([&] { FinishSelection(); });
            return 1;
        case WmRButtonUp:
            main_.form().raise([&] { EndSelection(); });
            return 1;
        default:
            // Other messages, such as the right button's press, are kept from the windows under
            // the selection.
            return 1;
    }
}

void SelectionTracker::TrackSelection(std::int16_t mask, std::int32_t x, std::int32_t y) {
    if (!IsDragging) return;
    const double now = runtime_.monotonicSeconds();
    // A move 0.015 s after the last accepted one is dropped; one after 0.02 s counts. The release
    // takes the rectangle as last accepted.
    if (now - LastTrackTime < TrackInterval - ClockSlack) return;
    LastTrackTime = now;
    const forms::Point cursor = hooks_.cursorPos();
    if (mask == CtrlBit) {
        // The event point, not the cursor; the anchor becomes the opposite corner.
        SelLeft = x;
        SelTop = y;
        // A 40 by 30 rectangle moved to (100,50) gets its anchor at (140,80). When Ctrl is let go,
        // stretching continues from there with the same size.
        AnchorPt.x = x + SelWidth;
        AnchorPt.y = y + SelHeight;
    } else {
        SelLeft = AnchorPt.x;
        SelTop = AnchorPt.y;
        SelWidth = cursor.x - AnchorPt.x;
        SelHeight = cursor.y - AnchorPt.y;
        // The width sets the side and the height only its direction: an offset of (-30,10) gives a
        // height of 30, one of (-30,-10) gives -30. A height of zero stays zero.
        if (mask == ShiftBit) SelHeight = sign(SelHeight) * std::abs(SelWidth);
        // Dragging left or up gives negative sizes. With the anchor at x 100 and the cursor at 60,
        // the width -40 becomes left 60 and width 40.
        if (SelWidth < 0) {
            SelLeft += SelWidth;
            SelWidth = -SelWidth;
        }
        if (SelHeight < 0) {
            SelTop += SelHeight;
            SelHeight = -SelHeight;
        }
    }
    ShowRectObj().ShowRect(SelLeft, SelTop, SelWidth, SelHeight, true);
    setStatus("起点(" + std::to_string(SelLeft) + "," + std::to_string(SelTop) + ")" + " 宽" +
              std::to_string(SelWidth) + ",高" + std::to_string(SelHeight));
}

void SelectionTracker::BeginSelection() {
    SelectMode = 1;
    SelWidth = 0;
    SelHeight = 0;
}

// SelWidth and SelHeight are left as they are, because FinishSelection reads them after this call.
void SelectionTracker::EndSelection() {
    hookModule_.RemoveMouseHook();
    IsDragging = false;
    SelectMode = 0;
    runtime_.setMousePointer(forms::MousePointer::Default);
    hooks_.releaseCapture();
    ShowRectObj().Hide();
    setStatus(DoneText);
}

void SelectionTracker::FinishSelection() {
    // A failure while ending the mode does not cost the user the capture.
    forms::goOn([&] { EndSelection(); });
    if (SelWidth == 0 || SelHeight == 0) return;
    // The copy, the write and the viewer wait until the hook procedure has returned, so no
    // system-wide input waits on the disk.
    const std::int32_t left = SelLeft;
    const std::int32_t top = SelTop;
    const std::int32_t width = SelWidth;
    const std::int32_t height = SelHeight;
    // The callback needs its own timer id, which is known only once startTimer has returned; the
    // shared holder passes it on.
    auto id = std::make_shared<forms::TimerId>(0);
    forms::goOn([&] {
        *id = runtime_.startTimer(0, false, [this, id, left, top, width, height] {
            std::erase(pendingCaptures_, *id);
            main_.form().raise([&] { captureAndSave(left, top, width, height); });
        });
        pendingCaptures_.push_back(*id);
    });
    SelHeight = 0;
    SelWidth = 0;
}

void SelectionTracker::captureAndSave(std::int32_t left, std::int32_t top, std::int32_t width,
                                      std::int32_t height) {
    capture::CaptureEngine& engine = main_.engine();
    const bool queued = forms::goOn([&] {
        engine.SaveSelection(engine.CaptureScreenRect(left, top, width, height),
                             [this](const capture::SaveResult& result) { saved(result); });
    });
    // Reports a failure of the copy or of the queueing; a failed write arrives later through
    // saved().
    if (!queued) showSaveFailed(engine.lastOutcome().number);
}

void SelectionTracker::saved(const capture::SaveResult& result) {
    if (!result.written) {
        showSaveFailed(result.number);
        return;
    }
    const std::string viewer = main_.viewerPath();
    if (viewer.empty()) return;
    // A viewer that cannot be started is ignored; the file is written.
    forms::goOn([&] {
        runtime_.startProgram(forms::ProgramStart{viewer, {result.path}, forms::WindowStyle::Normal});
    });
}

void SelectionTracker::SelectionUnreadable() {
    capture::CaptureEngine& engine = main_.engine();
    // The null picture stands for the failed copy. It goes first, so that lastOutcome() below
    // gives this capture's number.
    forms::goOn([&] { engine.SaveSelection(nullptr); });
    showSaveFailed(engine.lastOutcome().number);
}

void SelectionTracker::showSaveFailed(std::int64_t number) {
    setStatus(std::string(SaveFailedText) + "Vorlik_Cap_" + std::to_string(number) + ".bmp");
}

}  // namespace selection
