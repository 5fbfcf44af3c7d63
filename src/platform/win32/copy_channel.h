// The channel between copies of grab.exe in one logon session: the first copy holds a named
// mutex and a message-only window; a later start finds the window and hands its action over
// in a WM_COPYDATA message instead of running a second copy.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "app/command_line.h"

namespace win32 {

class CopyChannel {
  public:
    struct NoAnswer : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // This process is the first copy (channel set), or the running copy took the action.
    struct Claim {
        std::unique_ptr<CopyChannel> channel;
        bool handedOver = false;
    };

    // Hands action to the running copy, waiting for one that is still starting, or becomes
    // the first copy. Throws NoAnswer when the running copy does not take it, and
    // std::runtime_error when the channel cannot be made.
    static Claim claim(HINSTANCE instance, app::Action action);

    ~CopyChannel();
    CopyChannel(const CopyChannel&) = delete;
    CopyChannel& operator=(const CopyChannel&) = delete;

    // From now on the message loop hands each later start's action to perform, after that
    // start has been answered.
    void serve(std::function<void(app::Action)> perform);

  private:
    CopyChannel(HANDLE mutex, HANDLE ready, HWND window);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE mutex_;
    HANDLE ready_;
    HWND window_;
    std::function<void(app::Action)> perform_;
};

}  // namespace win32
