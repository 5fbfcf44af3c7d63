// The objects are an X connection, a root-window reader on it, and a device that holds the
// reader once a pixel of the root window could be read.
#include "platform/x11/x11_front_buffer.h"

#include <limits>

#include "forms/failure.h"
#include "platform/x11/x11_root_reader.h"

namespace x11 {

namespace {

constexpr std::uint32_t kFormatX8R8G8B8 = 22;
constexpr std::uint32_t kFormatR5G6B5 = 23;

// Shares ownership of the reader, so it lives at least as long as the device.
struct Device {
    std::shared_ptr<RootReader> reader;
};

// The cast is unchecked: the caller must pass an object made by the matching create method here.
// Only an empty object is caught, and it throws.
template <class T>
T& as(const capture::FrontBufferSystem::Object& object) {
    if (!object) throw forms::Failure("object variable not set");
    return *static_cast<T*>(object.get());
}

capture::DisplayMode modeOf(RootReader& reader) {
    int width = 0, height = 0;
    reader.rootSize(width, height);
    const int depth =
        DefaultDepth(reader.connection()->display(), DefaultScreen(reader.connection()->display()));
    // The format follows the default depth: 24 or 32 gives kFormatX8R8G8B8, 16 or 15 gives
    // kFormatR5G6B5.
    return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0,
            depth >= 24 ? kFormatX8R8G8B8 : kFormatR5G6B5};
}

}  // namespace

X11FrontBuffer::Object X11FrontBuffer::createRoot() { return XConnection::open(displayName_); }

X11FrontBuffer::Object X11FrontBuffer::direct3DCreate(const Object& root) {
    // Called only for its check: an empty root throws here instead of reaching the reader as a
    // null connection.
    as<XConnection>(root);
    return std::make_shared<RootReader>(std::static_pointer_cast<XConnection>(root));
}

capture::DisplayMode X11FrontBuffer::adapterDisplayMode(const Object& direct3D) {
    return modeOf(as<RootReader>(direct3D));
}

X11FrontBuffer::Object X11FrontBuffer::createDevice(const Object& direct3D, forms::NativeHandle,
                                                    std::uint32_t,
                                                    const capture::PresentParameters&) {
    RootReader& reader = as<RootReader>(direct3D);
    // Readability is tested before the device exists, so an unreadable root window fails here and
    // not first at a capture.
    if (!reader.readable()) throw forms::Failure("the X display cannot be read");
    return std::make_shared<Device>(Device{std::static_pointer_cast<RootReader>(direct3D)});
}

// The size is asked of the reader at each call; the device keeps no copy of it.
capture::DisplayMode X11FrontBuffer::displayMode(const Object& device) {
    return modeOf(*as<Device>(device).reader);
}

void X11FrontBuffer::readFrontBuffer(const Object& device, std::uint32_t width,
                                     std::uint32_t height, capture::Picture& picture) {
    constexpr std::uint32_t largest = std::numeric_limits<int>::max();
    // Checked before the casts to int below: a width of 2147483648 would otherwise turn negative.
    if (width > largest || height > largest) throw forms::Failure("display too large");
    as<Device>(device).reader->read(0, 0, static_cast<int>(width), static_cast<int>(height),
                                    picture);
}

// No window of the device's shows anything here, so there is nothing to clear or present.
void X11FrontBuffer::render(const Object&, std::uint32_t) {}

}  // namespace x11
