// The display's front buffer, read the Direct3D 8 way: a root object, the Direct3D object
// and a device made from it. On X11 the same contract reads the whole root window.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/picture.h"
#include "forms/types.h"

namespace capture {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;
    std::uint32_t format = 0;  // a D3DFORMAT value
};

// D3DPRESENT_PARAMETERS, field for field.
struct PresentParameters {
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    std::uint32_t backBufferFormat = 0;
    std::uint32_t backBufferCount = 0;
    std::uint32_t multiSampleType = 0;
    std::uint32_t swapEffect = 0;
    forms::NativeHandle deviceWindow = 0;
    std::uint32_t windowed = 0;
    std::uint32_t enableAutoDepthStencil = 0;
    std::uint32_t autoDepthStencilFormat = 0;
    std::uint32_t flags = 0;
    std::uint32_t fullScreenRefreshRateInHz = 0;
    std::uint32_t fullScreenPresentationInterval = 0;
};

class FrontBufferSystem {
  public:
    // One counted reference to a platform object; empty is none.
    using Object = std::shared_ptr<void>;

    virtual ~FrontBufferSystem() = default;

    // Every call fails with forms::Failure when the platform cannot do it.
    virtual Object createRoot() = 0;
    virtual Object direct3DCreate(const Object& root) = 0;
    virtual DisplayMode adapterDisplayMode(const Object& direct3D) = 0;
    virtual Object createDevice(const Object& direct3D, forms::NativeHandle focusWindow,
                                std::uint32_t behaviourFlags, const PresentParameters& present) = 0;
    virtual DisplayMode displayMode(const Object& device) = 0;
    // Creates a system-memory A8R8G8B8 surface of width x height, copies the front buffer
    // into it and hands its pixels over in picture; the surface is released on every path.
    virtual void readFrontBuffer(const Object& device, std::uint32_t width, std::uint32_t height,
                                 Picture& picture) = 0;
    // Clears the device's window to the colour, then begins, ends and presents a scene.
    virtual void render(const Object& device, std::uint32_t clearColor) = 0;
};

}  // namespace capture
