/*
 * Lays a Wayland subsurface over a Qt window and shows images on it whose size in pixels is set
 * apart from their logical size on screen. A caller gets the surface from over(), then for each
 * frame paints into canvas() and calls present(). The buffers take turns: present() marks one
 * busy, and the compositor's release event, dispatched when the next canvas is chosen, frees it.
 */
#include "platform/wayland/device_surface.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

#include "forms/failure.h"
#include "platform/wayland/qt_connection_globals.h"
#include "platform/wayland/shm_buffer.h"
#include "viewporter-client-protocol.h"

namespace wayland {

namespace {

// One frame shown while the next is painted; should the compositor hold both, the older one
// is painted over.
constexpr int Buffers = 2;

constexpr std::uint32_t ShmXrgb8888 = 1;

}  // namespace

// One shared-memory buffer, busy from its commit until the compositor releases it. Its
// image is QImage::Format_RGB32, which is XRGB8888 in memory.
struct DeviceSurface::Buffer {
    // Declared before the image, which points into this memory, so that the image is destroyed
    // first.
    ShmBuffer memory;
    QImage image;
    bool busy = false;
    // Number of the latest presentation that used this buffer, 0 before the first; the lowest
    // marks the oldest frame.
    std::uint64_t presented = 0;

    Buffer(wl_shm* shm, QSize pixels) {
        const int stride = pixels.width() * 4;
        memory.fit(shm, pixels.width(), pixels.height(), stride, ShmXrgb8888);
        // The listener keeps this address, so a Buffer must not move; the surface holds each
        // through a unique_ptr.
        wl_buffer_add_listener(memory.buffer(), &releaseListener, this);
        image = QImage(memory.data(), pixels.width(), pixels.height(), stride,
                       QImage::Format_RGB32);
    }

    static const wl_buffer_listener releaseListener;
};

const wl_buffer_listener DeviceSurface::Buffer::releaseListener = {
    [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
};

// Returns null, rather than failing, when the connection, the window's surface or the buffers
// cannot be had, or when either size is empty.
std::unique_ptr<DeviceSurface> DeviceSurface::over(QWindow& window, QSize pixels, QSize logical) {
    QtConnectionGlobals* globals = QtConnectionGlobals::instance();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!globals || !native || pixels.isEmpty() || logical.isEmpty()) return nullptr;
    auto* parent = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
    if (!parent) return nullptr;
    try {
        return std::unique_ptr<DeviceSurface>(new DeviceSurface(*globals, parent, pixels, logical));
    } catch (const forms::Failure&) {
        return nullptr;
    }
}

DeviceSurface::DeviceSurface(QtConnectionGlobals& globals, wl_surface* parent, QSize pixels,
                             QSize logical)
    : globals_(globals), pixels_(pixels) {
    // Buffers come first: the destructor does not run when a constructor throws, so a failure here
    // must not leave Wayland objects behind.
    for (int i = 0; i < Buffers; ++i) {
        buffers_.push_back(std::make_unique<Buffer>(globals.shm(), pixels));
    }
    surface_ = wl_compositor_create_surface(globals.compositor());
    subsurface_ = wl_subcompositor_get_subsurface(globals.subcompositor(), surface_, parent);
    wl_subsurface_set_position(subsurface_, 0, 0);
    // Its frames show as they come, not only with Qt's next frame of the window.
    wl_subsurface_set_desync(subsurface_);
    viewport_ = wp_viewporter_get_viewport(globals.viewporter(), surface_);
    // Stretches the buffer to the logical size: 300 by 150 pixels over 200 by 100 logical units
    // match the screen one to one at a scale of 1.5.
    wp_viewport_set_destination(viewport_, logical.width(), logical.height());
    // With an empty input region, pointer and touch events pass to the window beneath. The
    // compositor copies the region, so it can be destroyed at once.
    wl_region* none = wl_compositor_create_region(globals.compositor());
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
}

DeviceSurface::~DeviceSurface() {
    // The viewport and the subsurface role go before the surface they belong to, and the buffers
    // once nothing shows them.
    wp_viewport_destroy(viewport_);
    wl_subsurface_destroy(subsurface_);
    wl_surface_destroy(surface_);
    buffers_.clear();
    wl_display_flush(globals_.display());
}

DeviceSurface::Buffer& DeviceSurface::freeBuffer() {
    // Handles release events first, or a buffer already given back would still look busy.
    globals_.dispatchPending();
    for (auto& buffer : buffers_) {
        if (!buffer->busy) return *buffer;
    }
    // With both busy and presented as 7 and 8, the one numbered 7 is taken.
    return **std::min_element(buffers_.begin(), buffers_.end(), [](const auto& a, const auto& b) {
        return a->presented < b->presented;
    });
}

// The image may still hold an earlier frame, so the caller has to repaint all of it.
QImage& DeviceSurface::canvas() {
    painting_ = &freeBuffer();
    return painting_->image;
}

// Does nothing unless a canvas was taken since the last call, so the same painting is not
// committed twice.
void DeviceSurface::present() {
    if (!painting_) return;
    painting_->busy = true;
    painting_->presented = ++presentations_;
    wl_surface_attach(surface_, painting_->memory.buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, pixels_.width(), pixels_.height());
    wl_surface_commit(surface_);
    wl_display_flush(globals_.display());
    painting_ = nullptr;
}

}  // namespace wayland
