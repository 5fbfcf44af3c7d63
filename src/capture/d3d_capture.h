// Capture of the display's front buffer, the Direct3D 8 way, for capture source 3.
#pragma once

#include <string>

#include "capture/bmp_saver.h"
#include "capture/file_store.h"
#include "capture/front_buffer.h"
#include "capture/picture.h"

namespace capture {

class D3DCapture {  // clsD3DCapture
  public:
    D3DCapture(FrontBufferSystem& system, FileStore& files);
    ~D3DCapture();  // calls Cleanup

    D3DCapture(const D3DCapture&) = delete;
    D3DCapture& operator=(const D3DCapture&) = delete;

    // Builds the root object, the Direct3D object and a windowed device for hwnd, each step
    // skipped when it fails; true only if a device exists afterwards. Never fails.
    bool InitD3D(forms::NativeHandle hwnd);
    // Writes the whole display as a BMP file at the path, never replacing a file: where the
    // name is taken, the names nameTaken offers are tried, and without it the call fails
    // with NameTaken. Fails (forms::Failure) when there is no device or any step fails; no
    // file is left under a capture name then.
    void CapScr(const std::string& sFilenameSaveTo, const BmpSaver::NextName& nameTaken = {});
    // Releases the device, the Direct3D object and the root object, in that order.
    void Cleanup();
    // Clears the device's window to blue for one frame; nothing without a device.
    void Render();

    bool hasRoot() const { return DX != nullptr; }
    bool hasDirect3D() const { return D3D != nullptr; }
    bool hasDevice() const { return D3DDevice != nullptr; }

  private:
    FrontBufferSystem& system_;
    FrontBufferSystem::Object DX;
    FrontBufferSystem::Object D3D;
    FrontBufferSystem::Object D3DDevice;
    BmpSaver saver_;
    Picture surface_;  // kept between captures so its memory is reused
};

}  // namespace capture
