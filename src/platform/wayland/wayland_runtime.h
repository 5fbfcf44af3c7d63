// The Qt runtime on Wayland: the outline's edge forms become rectangles in the selection
// overlay instead of windows, which a Wayland client cannot place.
#pragma once

#include "platform/qt/qt_runtime.h"

namespace wayland {

class SelectionOverlay;

class WaylandRuntime : public qt::QtRuntime {
  public:
    explicit WaylandRuntime(SelectionOverlay& overlay) : overlay_(overlay) {}

    std::unique_ptr<forms::FormPeer> createPeer(forms::Form& form) override;

  private:
    // Far from any sway container id.
    static constexpr forms::NativeHandle FirstEdgeHandle = 0x7F000000;

    SelectionOverlay& overlay_;
    forms::NativeHandle nextEdgeHandle_ = FirstEdgeHandle;
};

}  // namespace wayland
