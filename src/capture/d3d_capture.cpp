// Resume-next initialisation, and a capture that reads the whole display on every call.
#include "capture/d3d_capture.h"

#include <limits>

#include "forms/failure.h"

namespace capture {

namespace {

constexpr std::uint32_t kSwapEffectCopyVsync = 4;
constexpr std::uint32_t kSoftwareVertexProcessing = 0x20;
constexpr std::uint32_t kClearBlue = 0x000000FF;

}  // namespace

D3DCapture::D3DCapture(FrontBufferSystem& system, FileStore& files)
    : system_(system), saver_(files) {}

D3DCapture::~D3DCapture() { Cleanup(); }

bool D3DCapture::InitD3D(forms::NativeHandle hwnd) {
    if (!DX) {
        forms::goOn([&] { DX = system_.createRoot(); });
    }
    if (DX) {
        forms::goOn([&] {
            if (auto direct3D = system_.direct3DCreate(DX)) D3D = std::move(direct3D);
        });
    }
    if (!D3D) return false;

    // The record starts all zero and is filled only by a call that returns: GCC 12 at -O2
    // leaves junk in a record assigned straight from a call that throws.
    DisplayMode mode;
    forms::goOn([&] {
        const DisplayMode adapter = system_.adapterDisplayMode(D3D);
        mode = adapter;
    });

    PresentParameters present;
    present.windowed = 1;
    present.swapEffect = kSwapEffectCopyVsync;
    present.backBufferFormat = mode.format;

    forms::goOn([&] {
        if (auto device = system_.createDevice(D3D, hwnd, kSoftwareVertexProcessing, present)) {
            D3DDevice = std::move(device);
        }
    });
    return D3DDevice != nullptr;
}

void D3DCapture::CapScr(const std::string& sFilenameSaveTo, const BmpSaver::NextName& nameTaken) {
    if (!D3DDevice) throw forms::Failure("no Direct3D device");
    const DisplayMode mode = system_.displayMode(D3DDevice);
    constexpr std::uint32_t largest = std::numeric_limits<int>::max();
    if (mode.width == 0 || mode.height == 0 || mode.width > largest || mode.height > largest) {
        throw forms::Failure("the display mode has no usable size");
    }
    system_.readFrontBuffer(D3DDevice, mode.width, mode.height, surface_);
    if (surface_.width() != static_cast<int>(mode.width) ||
        surface_.height() != static_cast<int>(mode.height)) {
        throw forms::Failure("the front buffer came back in another size");
    }
    saver_.save(surface_, sFilenameSaveTo, nameTaken);
}

void D3DCapture::Cleanup() {
    D3DDevice.reset();
    D3D.reset();
    DX.reset();
}

void D3DCapture::Render() {
    if (!D3DDevice) return;
    system_.render(D3DDevice, kClearBlue);
}

}  // namespace capture
