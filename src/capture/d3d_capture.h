// Capture of the display's front buffer, the Direct3D 8 way, for capture source 3.
#pragma once

#include <string>

#include "capture/front_buffer.h"

namespace capture {

class D3DCapture {  // clsD3DCapture
public:
    explicit D3DCapture(FrontBufferSystem& system);
    ~D3DCapture();  // calls Cleanup

    // Builds the root object, the Direct3D object and a windowed device for hwnd, each step
    // skipped when it fails; true only if a device exists afterwards. Never fails.
    bool InitD3D(forms::NativeHandle hwnd);
    // Writes the whole display as a BMP file at the path (never replacing a file); fails
    // when there is no device or any step fails.
    void CapScr(const std::string& sFilenameSaveTo);
    void Cleanup();
    void Render();

    bool hasRoot() const { return DX != nullptr; }
    bool hasDirect3D() const { return D3D != nullptr; }
    bool hasDevice() const { return D3DDevice != nullptr; }

private:
    FrontBufferSystem& system_;
    FrontBufferSystem::Object DX;
    FrontBufferSystem::Object D3D;
    FrontBufferSystem::Object D3DDevice;
};

}  // namespace capture
