// The front buffer through the system's d3d8.dll: the objects are made and read as the
// capture makes them, with the present parameters of a windowed device.
#include "platform/win32/d3d8_front_buffer.h"

#include <windows.h>

#include <string>

#include "capture/picture.h"
#include "check.h"
#include "forms/failure.h"

namespace {

constexpr std::uint32_t kSoftwareVertexProcessing = 0x20;
constexpr std::uint32_t kSwapEffectCopyVsync = 4;

HWND makeWindow() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

WIN32_TEST(D3D8FrontBuffer, ReadsTheWholeDisplayAndRenders) {
    win32::D3D8FrontBuffer system;
    HWND window = makeWindow();
    capture::FrontBufferSystem::Object device;
    capture::DisplayMode mode;
    {
        // The device alone keeps the library and the Direct3D object it came from.
        const capture::FrontBufferSystem::Object root = system.createRoot();
        const capture::FrontBufferSystem::Object direct3D = system.direct3DCreate(root);
        const capture::DisplayMode adapter = system.adapterDisplayMode(direct3D);
        EXPECT_EQ(adapter.width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
        capture::PresentParameters present;
        present.windowed = 1;
        present.swapEffect = kSwapEffectCopyVsync;
        present.backBufferFormat = adapter.format;
        device = system.createDevice(direct3D, reinterpret_cast<forms::NativeHandle>(window),
                                     kSoftwareVertexProcessing, present);
        EXPECT_TRUE(device != nullptr);
    }
    mode = system.displayMode(device);
    EXPECT_EQ(mode.width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(mode.height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
    capture::Picture picture;
    system.readFrontBuffer(device, mode.width, mode.height, picture);
    EXPECT_EQ(picture.width(), static_cast<int>(mode.width));
    EXPECT_EQ(picture.height(), static_cast<int>(mode.height));
    EXPECT_THROW(system.readFrontBuffer(device, 0, mode.height, picture), forms::Failure);
    system.render(device, 0x000000FF);
    device.reset();
    DestroyWindow(window);
}

WIN32_TEST(D3D8FrontBuffer, EmptyObjectsFail) {
    win32::D3D8FrontBuffer system;
    capture::Picture picture;
    EXPECT_THROW(system.direct3DCreate(nullptr), forms::Failure);
    EXPECT_THROW(system.displayMode(nullptr), forms::Failure);
    EXPECT_THROW(system.readFrontBuffer(nullptr, 8, 8, picture), forms::Failure);
    EXPECT_THROW(system.render(nullptr, 0xFF), forms::Failure);
}

// A d3d8.dll beside the program (in a download folder, say) is never loaded in place of the
// system's: a copy of the tests with one beside it still makes its Direct3D object.
WIN32_TEST(D3D8FrontBuffer, ALibraryPlantedBesideTheProgramIsNotLoaded) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring built(self, std::wstring(self).rfind(L'\\'));
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring folder =
        std::wstring(temporary) + L"grab_planted_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\grab_planted_probe.exe";
    const std::wstring library = folder + L"\\d3d8.dll";
    EXPECT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    EXPECT_TRUE(CopyFileW((built + L"\\planted\\d3d8.dll").c_str(), library.c_str(), FALSE));

    // Wine loads its own d3d8 whatever lies beside a program, unless told for that program
    // to take a file found as Windows would (the key means nothing to Windows).
    const std::wstring overrides =
        L"Software\\Wine\\AppDefaults\\grab_planted_probe.exe\\DllOverrides";
    RegSetKeyValueW(HKEY_CURRENT_USER, overrides.c_str(), L"d3d8", REG_SZ, L"native,builtin",
                    sizeof(L"native,builtin"));
    std::wstring line = L"\"" + copy + L"\" --make-direct3d";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD exitCode = 2;
    if (CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\grab_planted_probe.exe");
    EXPECT_EQ(exitCode, DWORD{0});
    DeleteFileW(copy.c_str());
    DeleteFileW(library.c_str());
    RemoveDirectoryW(folder.c_str());
}
