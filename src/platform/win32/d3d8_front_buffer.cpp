// Direct3D 8 objects as counted references: each Object releases its interface (or frees
// the library) when the last copy goes, and holds the objects it was made from.
#include "platform/win32/d3d8_front_buffer.h"

#include <windows.h>
// mingw-w64 has the header but no import library: only its types are used.
#include <d3d8.h>

#include <cstdio>
#include <memory>
#include <string>

#include "forms/failure.h"
#include "platform/win32/system_paths.h"

namespace win32 {

namespace {

using Direct3DCreate8Proc = IDirect3D8*(WINAPI*)(UINT);

// Stays alive while an object made from it does, since create points into the loaded library and
// is dead once FreeLibrary runs. The null test covers a load that failed: the Root already exists
// by then and is still destroyed.
struct Root {
    HMODULE module = nullptr;
    Direct3DCreate8Proc create = nullptr;
    ~Root() {
        if (module) FreeLibrary(module);
    }
};

// HRESULT is signed, so it is cast to print as plain hex: E_FAIL from LockRect reads "LockRect
// failed (0x80004005)". That is ten characters and a terminator, within the 16 of code.
[[noreturn]] void fail(const char* what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    throw forms::Failure(std::string(what) + " failed (" + code + ")");
}

// Borrows the pointer without adding a reference, so the caller's object must outlive its use. The
// cast is unchecked: Interface has to be the very type the object was made with.
template <class Interface>
Interface* need(const capture::FrontBufferSystem::Object& object, const char* what) {
    if (!object) throw forms::Failure(std::string("no ") + what);
    return static_cast<Interface*>(object.get());
}

// The owner is kept alive as long as the new object, so d3d8.dll is never unloaded under it.
template <class Interface>
capture::FrontBufferSystem::Object own(Interface* object,
                                       const capture::FrontBufferSystem::Object& owner) {
    // Takes over the reference the creating call returned, so there is no AddRef. The captured
    // owner goes only after Release has run.
    return capture::FrontBufferSystem::Object(
        object, [owner](void* p) { static_cast<Interface*>(p)->Release(); });
}

// The format travels as its bare number, which createDevice casts back to D3DFORMAT.
capture::DisplayMode toMode(const D3DDISPLAYMODE& mode) {
    return {mode.Width, mode.Height, mode.RefreshRate, static_cast<std::uint32_t>(mode.Format)};
}

// Lets a unique_ptr drop the surface on every way out of readFrontBuffer. It does not unlock; that
// is done by hand.
struct SurfaceRelease {
    void operator()(IDirect3DSurface8* surface) const { surface->Release(); }
};

}  // namespace

capture::FrontBufferSystem::Object D3D8FrontBuffer::createRoot() {
    auto root = std::make_shared<Root>();
    // From the system folder by its full path: one planted beside grab.exe is never loaded.
    root->module = LoadLibraryW((systemFolder() + L"\\d3d8.dll").c_str());
    if (!root->module) throw forms::Failure("d3d8.dll cannot be loaded");
    // Through void(*)(): the generic function pointer type, which casts to any other.
    auto entry = reinterpret_cast<void (*)()>(GetProcAddress(root->module, "Direct3DCreate8"));
    root->create = reinterpret_cast<Direct3DCreate8Proc>(entry);
    // Throwing here drops the last reference to root, which unloads the library again.
    if (!root->create) throw forms::Failure("d3d8.dll has no Direct3DCreate8");
    return root;
}

capture::FrontBufferSystem::Object D3D8FrontBuffer::direct3DCreate(const Object& root) {
    // Direct3DCreate8 reports failure as a null pointer, not an HRESULT, so the error below
    // carries no code.
    IDirect3D8* direct3D = need<Root>(root, "Direct3D 8 root")->create(D3D_SDK_VERSION);
    if (!direct3D) throw forms::Failure("Direct3DCreate8 failed");
    return own(direct3D, root);
}

capture::DisplayMode D3D8FrontBuffer::adapterDisplayMode(const Object& direct3D) {
    D3DDISPLAYMODE mode{};
    HRESULT hr = need<IDirect3D8>(direct3D, "Direct3D 8 object")
                     ->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    if (FAILED(hr)) fail("GetAdapterDisplayMode", hr);
    return toMode(mode);
}

capture::FrontBufferSystem::Object D3D8FrontBuffer::createDevice(
    const Object& direct3D, forms::NativeHandle focusWindow, std::uint32_t behaviourFlags,
    const capture::PresentParameters& present) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = present.backBufferWidth;
    parameters.BackBufferHeight = present.backBufferHeight;
    parameters.BackBufferFormat = static_cast<D3DFORMAT>(present.backBufferFormat);
    parameters.BackBufferCount = present.backBufferCount;
    parameters.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(present.multiSampleType);
    parameters.SwapEffect = static_cast<D3DSWAPEFFECT>(present.swapEffect);
    // A hidden device window of its own: Wine's renderer blanks the device window's client area.
    HWND deviceWindow = reinterpret_cast<HWND>(present.deviceWindow);
    // With no window given, an unowned one-pixel popup is made. It lacks WS_VISIBLE, so it never
    // shows.
    if (!deviceWindow) {
        deviceWindow = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
        // The Win32 error is wrapped to fit fail: error 8 prints as 0x80070008.
        if (!deviceWindow) fail("CreateWindowExW", HRESULT_FROM_WIN32(GetLastError()));
    }
    // Asks present, not deviceWindow, which is non-null by now in both cases.
    const bool ownWindow = present.deviceWindow == 0;
    parameters.hDeviceWindow = deviceWindow;
    parameters.Windowed = static_cast<BOOL>(present.windowed);
    parameters.EnableAutoDepthStencil = static_cast<BOOL>(present.enableAutoDepthStencil);
    parameters.AutoDepthStencilFormat = static_cast<D3DFORMAT>(present.autoDepthStencilFormat);
    parameters.Flags = present.flags;
    parameters.FullScreen_RefreshRateInHz = present.fullScreenRefreshRateInHz;
    parameters.FullScreen_PresentationInterval = present.fullScreenPresentationInterval;

    IDirect3DDevice8* device = nullptr;
    // CreateDevice may write back into parameters; the caller's present is untouched.
    HRESULT hr =
        need<IDirect3D8>(direct3D, "Direct3D 8 object")
            ->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(focusWindow),
                           behaviourFlags, &parameters, &device);
    if (FAILED(hr) || !device) {
        // No deleter holds the window yet, so it is destroyed here before the throw.
        if (ownWindow) DestroyWindow(deviceWindow);
        fail("CreateDevice", hr);
    }
    if (!ownWindow) return own(device, direct3D);
    // The device goes before the window it presents to, and direct3D after both. DestroyWindow
    // works only on the thread that made the window, so the last copy must be dropped there.
    return capture::FrontBufferSystem::Object(device, [direct3D, deviceWindow](void* p) {
        static_cast<IDirect3DDevice8*>(p)->Release();
        DestroyWindow(deviceWindow);
    });
}

capture::DisplayMode D3D8FrontBuffer::displayMode(const Object& device) {
    D3DDISPLAYMODE mode{};
    HRESULT hr = need<IDirect3DDevice8>(device, "Direct3D 8 device")->GetDisplayMode(&mode);
    if (FAILED(hr)) fail("GetDisplayMode", hr);
    return toMode(mode);
}

// GetFrontBuffer copies the whole screen, even for a windowed device, and converts it to A8R8G8B8.
// Width and height should therefore be those of the current display mode.
void D3D8FrontBuffer::readFrontBuffer(const Object& device, std::uint32_t width,
                                      std::uint32_t height, capture::Picture& picture) {
    auto* d3dDevice = need<IDirect3DDevice8>(device, "Direct3D 8 device");
    // Picture sizes are int; no display comes near this.
    if (width == 0 || height == 0 || width > 0x8000 || height > 0x8000)
        throw forms::Failure("display size out of range");

    IDirect3DSurface8* created = nullptr;
    HRESULT hr = d3dDevice->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &created);
    if (FAILED(hr) || !created) fail("CreateImageSurface", hr);
    // Owned before the next call that can fail, so each throw below releases it.
    std::unique_ptr<IDirect3DSurface8, SurfaceRelease> surface(created);

    hr = d3dDevice->GetFrontBuffer(surface.get());
    if (FAILED(hr)) fail("GetFrontBuffer", hr);
    D3DLOCKED_RECT locked{};
    hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) fail("LockRect", hr);
    if (!locked.pBits) {
        surface->UnlockRect();
        throw forms::Failure("LockRect gave no pixels");
    }

    // Both are at most 32768 after the check above, so the casts lose nothing.
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    try {
        // Allocation may throw while the surface is locked, hence the unlock before passing the
        // exception on.
        picture.resize(w, h);
    } catch (...) {
        surface->UnlockRect();
        throw;
    }
    const auto* bytes = static_cast<const unsigned char*>(locked.pBits);
    for (int y = 0; y < h; ++y) {
        // Pitch is in bytes and may exceed width * 4: with a pitch of 5504, row 3 starts at byte
        // 16512 even if a row holds only 5464 bytes of pixels.
        const auto* from = reinterpret_cast<const std::uint32_t*>(
            bytes + static_cast<std::ptrdiff_t>(y) * locked.Pitch);
        std::uint32_t* to = picture.row(y);
        // 0xFF123456 is stored as 0x00123456.
        for (int x = 0; x < w; ++x) to[x] = from[x] & 0x00FFFFFFu;  // alpha dropped
    }
    surface->UnlockRect();
}

// Draws nothing but the clear colour: an empty scene is enough to put a frame through Present.
void D3D8FrontBuffer::render(const Object& device, std::uint32_t clearColor) {
    auto* d3dDevice = need<IDirect3DDevice8>(device, "Direct3D 8 device");
    // No rectangles means the whole target. Only the colour is cleared, so the depth 1.0 and
    // stencil 0 go unused.
    HRESULT hr = d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, clearColor, 1.0f, 0);
    if (FAILED(hr)) fail("Clear", hr);
    hr = d3dDevice->BeginScene();
    if (FAILED(hr)) fail("BeginScene", hr);
    hr = d3dDevice->EndScene();
    if (FAILED(hr)) fail("EndScene", hr);
    // The nulls stand for the whole back buffer, the whole client area and the device window set
    // in createDevice.
    hr = d3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) fail("Present", hr);
}

}  // namespace win32
