// The Windows program: the main window on the Win32 API, with the Win32 services behind it.
#include <windows.h>
// Needs the types of windows.h.
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/form1.h"
#include "app/services.h"
#include "platform/win32/copy_channel.h"
#include "platform/win32/d3d8_front_buffer.h"
#include "platform/win32/gdi_screen_source.h"
#include "platform/win32/low_level_hooks.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/shell_about_dialog.h"
#include "platform/win32/shell_pickers.h"
#include "platform/win32/system_paths.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_file_store.h"
#include "platform/win32/win32_runtime.h"

namespace {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> list;
    for (int i = 1; argv && i < count; ++i) list.push_back(win32::narrow(argv[i]));
    if (argv) LocalFree(argv);
    return list;
}

// A program without a console writes to the one it was started from, if any; started from
// the desktop, it shows the text in a box.
void tell(DWORD stream, const std::string& text, bool error) {
    HANDLE out = GetStdHandle(stream);
    if ((!out || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    }
    DWORD written = 0;
    if (out && out != INVALID_HANDLE_VALUE &&
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return;
    }
    MessageBoxW(nullptr, win32::widen(text).c_str(), L"grab",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

int run(HINSTANCE instance, app::Action action, win32::CopyChannel* channel) {
    win32::Win32Runtime runtime(instance);
    win32::GdiScreenSource screen;
    win32::D3D8FrontBuffer frontBuffer;
    win32::Win32FileStore files;
    win32::LowLevelHooks hooks;
    win32::RegistryStore store;
    win32::ShellPickers pickers;
    win32::ShellAboutDialog systemAbout;
    app::Services services{runtime, screen, frontBuffer, files, hooks, store, pickers, systemAbout};

    app::Form1 form1(services);
    form1.show();
    if (!form1.loaded()) return 0;
    if (channel) {
        channel->serve([&form1](app::Action asked) {
            const bool hidden = !form1.visible();
            form1.perform(asked);
            // To the front with the focus, by the right the asking start passed on.
            if (form1.visible() && (asked == app::Action::Show || hidden)) {
                SetForegroundWindow(reinterpret_cast<HWND>(form1.hWnd()));
            }
        });
    }
    form1.performAtStart(action);
    // The loop also ends when the last form's window goes (WM_QUIT).
    runtime.runUntil([&] { return !form1.loaded(); });
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    win32::loadLibrariesFromTheSystemFolderOnly();
    const app::CommandLine line = app::parseCommandLine(arguments());
    if (line.outcome == app::CommandLine::Outcome::Error) {
        tell(STD_ERROR_HANDLE, "grab: " + line.error + "\n", true);
        return app::kUsageStatus;
    }
    if (line.outcome == app::CommandLine::Outcome::Help) {
        tell(STD_OUTPUT_HANDLE, app::helpText(), false);
        return 0;
    }
    std::unique_ptr<win32::CopyChannel> channel;
    try {
        win32::CopyChannel::Claim claim = win32::CopyChannel::claim(instance, line.action);
        if (claim.handedOver) return 0;
        channel = std::move(claim.channel);
    } catch (const win32::CopyChannel::NoAnswer& failure) {
        tell(STD_ERROR_HANDLE, std::string("grab: ") + failure.what() + "\n", true);
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: %s; this copy runs on its own\n", failure.what());
    }

    // The shell's folder browser needs a single-threaded apartment.
    const HRESULT ole = OleInitialize(nullptr);
    int exitCode = 0;
    try {
        exitCode = run(instance, line.action, channel.get());
    } catch (const std::exception& failure) {
        const std::wstring text = win32::widen(failure.what());
        std::fprintf(stderr, "grab: %s\n", failure.what());
        MessageBoxW(nullptr, text.c_str(), L"grab", MB_OK | MB_ICONERROR);
        exitCode = 1;
    }
    channel.reset();
    if (SUCCEEDED(ole)) OleUninitialize();
    return exitCode;
}
