// The Windows program: the main window on the Win32 API, with the Win32 services behind it.
#include <windows.h>
// Needs the types of windows.h.
#include <ole2.h>

#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "app/services.h"
#include "platform/win32/d3d8_front_buffer.h"
#include "platform/win32/gdi_screen_source.h"
#include "platform/win32/low_level_hooks.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/shell_about_dialog.h"
#include "platform/win32/shell_pickers.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_file_store.h"
#include "platform/win32/win32_runtime.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The shell's folder browser needs a single-threaded apartment.
    const HRESULT ole = OleInitialize(nullptr);
    int exitCode = 0;
    try {
        win32::Win32Runtime runtime(instance);
        win32::GdiScreenSource screen;
        win32::D3D8FrontBuffer frontBuffer;
        win32::Win32FileStore files;
        win32::LowLevelHooks hooks;
        win32::RegistryStore store;
        win32::ShellPickers pickers;
        win32::ShellAboutDialog systemAbout;
        app::Services services{runtime, screen, frontBuffer, files,
                               hooks,   store,  pickers,     systemAbout};

        app::Form1 form1(services);
        form1.show();
        // The loop also ends when the last form's window goes (WM_QUIT).
        runtime.runUntil([&] { return !form1.loaded(); });
    } catch (const std::exception& failure) {
        const std::wstring text = win32::widen(failure.what());
        std::fprintf(stderr, "grab: %s\n", failure.what());
        MessageBoxW(nullptr, text.c_str(), L"grab", MB_OK | MB_ICONERROR);
        exitCode = 1;
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    return exitCode;
}
