/*
 * Binds four Wayland globals on the display Qt already opened and keeps their events on a separate
 * queue. instance() finds Qt's display; the constructor then makes the queue, asks for the
 * registry and waits one roundtrip, during which the registry listener hands each announced global
 * to globalAdded(). The object is given out only when all four pointers are set. dispatchPending()
 * handles what arrives on the queue afterwards.
 */
#include "platform/wayland/qt_connection_globals.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstring>

#include "viewporter-client-protocol.h"

namespace wayland {

namespace {

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        static_cast<QtConnectionGlobals*>(data)->globalAdded(registry, name, interface, version);
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

wl_display* qtDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return nullptr;
    return static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
}

}  // namespace

// Kept for the process's life, like Qt's connection: destroyed at exit, the proxies would
// outlive the display Qt has closed by then.
QtConnectionGlobals* QtConnectionGlobals::instance() {
    // The first call settles the answer, null included, so it must come after the QGuiApplication
    // is up.
    static QtConnectionGlobals* const globals = []() -> QtConnectionGlobals* {
        wl_display* display = qtDisplay();
        if (!display) return nullptr;
        auto* made = new QtConnectionGlobals(display);
        return made->complete() ? made : nullptr;
    }();
    return globals;
}

QtConnectionGlobals::QtConnectionGlobals(wl_display* display)
    : display_(display), queue_(wl_display_create_queue(display)) {
    // A wrapper puts the registry, and so every global bound through it, on grab's queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registryListener, this);
    // The compositor announces its globals before it answers the roundtrip, so the pointers are
    // filled in here; ones that appear later are not seen.
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
}

void QtConnectionGlobals::globalAdded(void* registryPointer, unsigned name, const char* interface,
                                      unsigned version) {
    auto* registry = static_cast<wl_registry*>(registryPointer);
    const auto bind = [&](const wl_interface& kind, std::uint32_t wanted) {
        // Binding above the announced version is a protocol error: announced 6 and wanted 4 binds
        // 4.
        return wl_registry_bind(registry, name, &kind, std::min<std::uint32_t>(version, wanted));
    };
    // An older compositor global matches no branch, which leaves compositor_ null and complete()
    // false.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        // Version 4 gives damage in buffer pixels.
        compositor_ = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        subcompositor_ = static_cast<wl_subcompositor*>(bind(wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        viewporter_ = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    }
}

// Nothing is read from the socket here; events reach the queue when something else, such as Qt,
// reads the connection.
void QtConnectionGlobals::dispatchPending() { wl_display_dispatch_queue_pending(display_, queue_); }

}  // namespace wayland
