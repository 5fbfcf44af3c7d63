// The Qt runtime on Wayland: screen measures are the whole desktop in device pixels, and the
// outline's edge forms become rectangles in the selection overlay instead of windows.
#pragma once

#include "platform/qt/qt_runtime.h"

namespace wayland {

class SelectionOverlay;
class WaylandScreenSource;

class WaylandRuntime : public qt::QtRuntime {
  public:
    WaylandRuntime(WaylandScreenSource& screen, SelectionOverlay& overlay)
        : screen_(screen), overlay_(overlay) {}

    std::unique_ptr<forms::FormPeer> createPeer(forms::Form& form) override;
    double screenWidthTwips() const override;
    double screenHeightTwips() const override;
    // Device pixels at 96 dots per inch: Qt scales the forms itself on a scaled output.
    double twipsPerPixelX() const override { return TwipsPerPixel; }
    double twipsPerPixelY() const override { return TwipsPerPixel; }

  private:
    static constexpr double TwipsPerPixel = 15.0;
    // Far from any sway container id.
    static constexpr forms::NativeHandle FirstEdgeHandle = 0x7F000000;

    WaylandScreenSource& screen_;
    SelectionOverlay& overlay_;
    forms::NativeHandle nextEdgeHandle_ = FirstEdgeHandle;
};

}  // namespace wayland
