/*
 * Answers line-based commands with two threads: a reader blocks on standard input while the main
 * thread pumps messages for the windows it created. Each line crosses over as a synchronous
 * message to a message-only window, whose procedure fills in the reply that the reader then writes
 * out. End of input makes the reader post WM_QUIT, which ends the pump, and only then is the
 * reader joined.
 */
#include "serve.h"

#include <windows.h>

#include <string>
#include <thread>

#include "known_pixels_window.h"
#include "queries.h"

namespace {

constexpr UINT kCommand = WM_APP + 1;

LRESULT CALLBACK commandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kCommand) return DefWindowProcW(window, message, wParam, lParam);
    // Both pointers lead to locals of the reader thread; they stay valid because SendMessageW
    // blocks it until this procedure returns.
    const auto* line = reinterpret_cast<const std::string*>(wParam);
    auto* reply = reinterpret_cast<std::string*>(lParam);
    // std::stoi throws on a malformed number, and an exception must not unwind out of a window
    // procedure.
    try {
        *reply = answer(split(*line));
    } catch (const std::exception&) {
        *reply = "bad";
    }
    return 0;
}

bool writeLine(HANDLE out, const std::string& text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    return WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

}  // namespace

int serve() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerPixelsClass();
    WNDCLASSW commands{};
    commands.lpfnWndProc = commandProc;
    commands.hInstance = instance;
    commands.lpszClassName = L"grab-e2e-probe";
    RegisterClassW(&commands);
    HWND target = CreateWindowExW(0, commands.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, instance, nullptr);
    const DWORD mainThread = GetCurrentThreadId();
    std::thread reader([target, mainThread] {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        writeLine(out, "ready");
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            // One read can hold several lines or a part of one; the unfinished rest waits in
            // pending for the next read.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::string reply;
                SendMessageW(target, kCommand, reinterpret_cast<WPARAM>(&line),
                             reinterpret_cast<LPARAM>(&reply));
                if (!writeLine(out, reply)) break;
            }
        }
        // Posted to the main thread by id, since PostQuitMessage would end the queue of the
        // calling thread.
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    reader.join();
    return 0;
}
