// The front-buffer capture on Wayland: the device answers whether the desktop can be read,
// and a capture reads all of it (every output). There is nothing to render on.
#pragma once

#include "capture/front_buffer.h"

namespace wayland {

class WaylandScreenSource;

class WaylandFrontBuffer : public capture::FrontBufferSystem {
  public:
    explicit WaylandFrontBuffer(WaylandScreenSource& screen) : screen_(screen) {}

    Object createRoot() override;
    Object direct3DCreate(const Object& root) override;
    capture::DisplayMode adapterDisplayMode(const Object& direct3D) override;
    Object createDevice(const Object& direct3D, forms::NativeHandle focusWindow,
                        std::uint32_t behaviourFlags,
                        const capture::PresentParameters& present) override;
    capture::DisplayMode displayMode(const Object& device) override;
    void readFrontBuffer(const Object& device, std::uint32_t width, std::uint32_t height,
                         capture::Picture& picture) override;
    void render(const Object& device, std::uint32_t clearColor) override;

  private:
    capture::DisplayMode mode();

    WaylandScreenSource& screen_;
};

}  // namespace wayland
