/*
 * Forwards a form's place, size, back colour and visibility to the selection overlay as one edge
 * rectangle. Showing, hiding and geometry changes all end in mirror(), which sends the whole state
 * again.
 */
#include "platform/wayland/overlay_edge_peer.h"

#include "platform/qt/qt_convert.h"
#include "platform/wayland/selection_overlay.h"

namespace wayland {

OverlayEdgePeer::OverlayEdgePeer(SelectionOverlay& overlay, forms::Form& form,
                                 forms::NativeHandle handle, double twipsPerPixelX,
                                 double twipsPerPixelY)
    : overlay_(overlay),
      form_(form),
      handle_(handle),
      twipsX_(twipsPerPixelX),
      twipsY_(twipsPerPixelY) {}

// The overlay knows the edge by this object's address, so the entry goes before the address dies;
// the overlay must outlive its peers.
OverlayEdgePeer::~OverlayEdgePeer() { overlay_.removeEdge(this); }

void OverlayEdgePeer::formChanged(forms::FormProperty property) {
    if (property == forms::FormProperty::Geometry) mirror();
}

void OverlayEdgePeer::show(forms::Form*, bool) {
    shown_ = true;
    mirror();
}

void OverlayEdgePeer::hide() {
    shown_ = false;
    mirror();
}

void OverlayEdgePeer::mirror() {
    const PixelRect rect{forms::twipsToPixels(form_.left(), twipsX_),
                         forms::twipsToPixels(form_.top(), twipsY_),
                         forms::twipsToPixels(form_.width(), twipsX_),
                         forms::twipsToPixels(form_.height(), twipsY_)};
    // A form without a back colour gets a red edge. A hidden one still sends its rectangle, with
    // shown_ false.
    overlay_.setEdge(this, rect, form_.backColor() ? qt::toQColor(*form_.backColor()) : QColor(Qt::red), shown_);
}

}  // namespace wayland
