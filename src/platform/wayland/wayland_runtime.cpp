/*
 * Chooses the peer behind a form: an FmLine becomes an edge in the shared overlay, with the next
 * handle counted up, other forms get Qt's.
 */
#include "platform/wayland/wayland_runtime.h"

#include "platform/wayland/overlay_edge_peer.h"
#include "selection/fm_line.h"

namespace wayland {

std::unique_ptr<forms::FormPeer> WaylandRuntime::createPeer(forms::Form& form) {
    if (dynamic_cast<selection::FmLine*>(&form)) {
        return std::make_unique<OverlayEdgePeer>(overlay_, form, nextEdgeHandle_++,
                                                 twipsPerPixelX(), twipsPerPixelY());
    }
    return qt::QtRuntime::createPeer(form);
}

}  // namespace wayland
