// The rubber band of a region selection: mouse messages during selection mode stretch, square
// or move the rectangle, and the left-button release copies it from the screen into a file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_writer.h"
#include "capture/screen_source.h"
#include "forms/runtime.h"
#include "forms/types.h"
#include "selection/hook_module.h"
#include "selection/input_hooks.h"
#include "selection/main_window.h"
#include "selection/show_rect.h"

namespace selection {

// Mouse message numbers of the low-level mouse hook.
inline constexpr std::uint32_t WmMouseMove = 0x200;
inline constexpr std::uint32_t WmLButtonDown = 0x201;
inline constexpr std::uint32_t WmLButtonUp = 0x202;
inline constexpr std::uint32_t WmRButtonUp = 0x205;

// Status line texts.
inline constexpr const char* DoneText = "已完成.";
inline constexpr const char* SaveFailedText = "保存失败:";

// Least time between two accepted updates of the rectangle, in seconds.
inline constexpr double TrackInterval = 0.02;

class SelectionTracker {
  public:
    SelectionTracker(forms::Runtime& runtime, InputHooks& hooks, HookModule& hookModule,
                     MainWindow& mainWindow, capture::ScreenSource& screen);
    ~SelectionTracker();
    SelectionTracker(const SelectionTracker&) = delete;
    SelectionTracker& operator=(const SelectionTracker&) = delete;

    // 0 passes the message on (moves), 1 consumes it (everything else).
    std::int32_t HandleSelectionMouse(std::uint32_t message, std::int16_t mask, std::int32_t x,
                                      std::int32_t y);
    void TrackSelection(std::int16_t mask, std::int32_t x, std::int32_t y);
    // Ends the selection mode: mouse hook, pointer, capture, outline, "已完成.".
    void EndSelection();
    // Ends the selection mode and, for a rectangle that is not empty, captures it right after
    // the hook procedure has returned and queues its write; once the file is written it
    // opens in the viewer, and a failed write shows in the status line.
    void FinishSelection();
    // Selection mode entered: each selection starts from an empty rectangle.
    void BeginSelection();
    // A selection that could not start because the screen could not be read ends as a
    // capture whose copy failed: its number is used up and the status line says so.
    void SelectionUnreadable();

    // The outline, created at its first use.
    clsShowRect& ShowRectObj();
    bool hasShowRectObj() const { return showRectObj_ != nullptr; }
    void ReleaseShowRectObj() { showRectObj_.reset(); }

    forms::Point AnchorPt;
    std::int32_t SelLeft = 0;
    std::int32_t SelTop = 0;
    std::int32_t SelWidth = 0;
    std::int32_t SelHeight = 0;
    bool IsDragging = false;
    std::int16_t SelectMode = 0;
    double LastTrackTime = 0;

  private:
    void captureAndSave(std::int32_t left, std::int32_t top, std::int32_t width,
                        std::int32_t height);
    void saved(const capture::SaveResult& result);
    void showSaveFailed(std::int64_t number);
    void setStatus(const std::string& text);

    forms::Runtime& runtime_;
    InputHooks& hooks_;
    HookModule& hookModule_;
    MainWindow& main_;
    capture::ScreenSource& screen_;
    std::unique_ptr<clsShowRect> showRectObj_;
    std::vector<forms::TimerId> pendingCaptures_;
};

}  // namespace selection
