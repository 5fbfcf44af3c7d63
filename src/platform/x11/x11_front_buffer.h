// The front-buffer capture on X11: the root object is an X connection of its own, the
// device answers whether the root window can be read, and a capture reads all of it (every
// monitor). There is nothing to render on.
#pragma once

#include "capture/front_buffer.h"

namespace x11 {

class X11FrontBuffer : public capture::FrontBufferSystem {
  public:
    // displayName as for XOpenDisplay; nullptr is $DISPLAY.
    explicit X11FrontBuffer(const char* displayName = nullptr) : displayName_(displayName) {}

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
    const char* displayName_;
};

}  // namespace x11
