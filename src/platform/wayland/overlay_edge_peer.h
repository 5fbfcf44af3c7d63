// The peer of an outline edge form on Wayland: instead of a window of its own, the edge is a
// rectangle the selection overlay paints, kept equal to the form's place and visibility.
#pragma once

#include "forms/form.h"
#include "forms/form_peer.h"

namespace wayland {

class SelectionOverlay;

class OverlayEdgePeer : public forms::FormPeer {
  public:
    OverlayEdgePeer(SelectionOverlay& overlay, forms::Form& form, forms::NativeHandle handle,
                    double twipsPerPixelX, double twipsPerPixelY);
    ~OverlayEdgePeer() override;

    forms::NativeHandle handle() const override { return handle_; }
    void formChanged(forms::FormProperty property) override;
    void controlChanged(forms::Control&, forms::Property) override {}
    void show(forms::Form* owner, bool modal) override;
    void hide() override;
    void focus(forms::Control&) override {}
    void setTopMost(bool) override {}

  private:
    void mirror();

    SelectionOverlay& overlay_;
    forms::Form& form_;
    forms::NativeHandle handle_;
    double twipsX_;
    double twipsY_;
    bool shown_ = false;
};

}  // namespace wayland
