// A front-buffer system that records every call, hands out objects it can count, and fails
// any call by name.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/front_buffer.h"

namespace fakes {

class FakeFrontBuffer : public capture::FrontBufferSystem {
  public:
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

    // Objects handed out and not yet released.
    int liveObjects() const;
    // The pixel the front buffer holds at x, y.
    static std::uint32_t pixelAt(int x, int y) {
        return 0x800000u | static_cast<std::uint32_t>(x * 31 + y);
    }

    std::set<std::string> failing;  // names of the calls that fail
    capture::DisplayMode mode{800, 600, 60, 22};
    std::vector<std::string> calls;
    forms::NativeHandle focusWindow = 0;
    std::uint32_t behaviourFlags = 0;
    capture::PresentParameters present;
    std::vector<std::uint32_t> clearColors;

  private:
    void call(const std::string& name);
    Object make(const std::string& kind);
    void expect(const Object& object, const std::string& kind) const;

    std::vector<std::weak_ptr<void>> handedOut_;
};

}  // namespace fakes
