// The front buffer through Direct3D 8, with d3d8.dll loaded at run time so the program
// starts where it is missing.
#pragma once

#include "capture/front_buffer.h"

namespace win32 {

class D3D8FrontBuffer : public capture::FrontBufferSystem {
  public:
    // The root object holds the loaded d3d8.dll; every object made from it keeps it loaded.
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
};

}  // namespace win32
