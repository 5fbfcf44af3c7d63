// The objects are plain tokens; the device is made only when the desktop can be read.
#include "platform/wayland/wayland_front_buffer.h"

#include <limits>

#include "forms/failure.h"
#include "platform/wayland/wayland_screen_source.h"

namespace wayland {

namespace {

constexpr std::uint32_t FormatX8R8G8B8 = 22;

// The tokens carry no state: need() asks only whether an object is there, not which of the three
// kinds it is.
struct Root {};
struct Direct3D {};
struct Device {};

void need(const capture::FrontBufferSystem::Object& object) {
    if (!object) throw forms::Failure("object variable not set");
}

}  // namespace

// The size is that of the box around all outputs, so two of 1920x1080 side by side give 3840x1080.
capture::DisplayMode WaylandFrontBuffer::mode() {
    const PixelRect bounds = screen_.desktopBounds();
    return {static_cast<std::uint32_t>(bounds.width), static_cast<std::uint32_t>(bounds.height),
            0, FormatX8R8G8B8};
}

WaylandFrontBuffer::Object WaylandFrontBuffer::createRoot() { return std::make_shared<Root>(); }

WaylandFrontBuffer::Object WaylandFrontBuffer::direct3DCreate(const Object& root) {
    need(root);
    return std::make_shared<Direct3D>();
}

capture::DisplayMode WaylandFrontBuffer::adapterDisplayMode(const Object& direct3D) {
    need(direct3D);
    return mode();
}

WaylandFrontBuffer::Object WaylandFrontBuffer::createDevice(const Object& direct3D,
                                                            forms::NativeHandle, std::uint32_t,
                                                            const capture::PresentParameters&) {
    need(direct3D);
    // The screen source settles this reason while it is constructed, so a desktop without a source
    // fails here, before a picture is asked for.
    if (!screen_.whyUnavailable().empty()) throw forms::Failure(screen_.whyUnavailable());
    return std::make_shared<Device>();
}

capture::DisplayMode WaylandFrontBuffer::displayMode(const Object& device) {
    need(device);
    return mode();
}

void WaylandFrontBuffer::readFrontBuffer(const Object& device, std::uint32_t width,
                                         std::uint32_t height, capture::Picture& picture) {
    need(device);
    constexpr std::uint32_t largest = std::numeric_limits<int>::max();
    // copy() takes int sizes: a width of 2147483648 would turn negative in the cast below.
    if (width > largest || height > largest) throw forms::Failure("display too large");
    // Unless a selection holds the desktop frozen, copy() reads it afresh. A size larger than the
    // desktop is no error: the part beyond it comes out black.
    screen_.copy(screen_.desktopWindow(), capture::DcKind::Client, 0, 0, static_cast<int>(width),
                 static_cast<int>(height), picture);
}

// No window of the device's shows anything here, so there is nothing to clear or present.
void WaylandFrontBuffer::render(const Object&, std::uint32_t) {}

}  // namespace wayland
