// Timers of the runtime: SetTimer on a hidden message window, ticking on the UI thread; the
// same window runs the tasks other threads post.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "forms/runtime.h"

namespace win32 {

class TimerWindow {
  public:
    explicit TimerWindow(HINSTANCE instance);
    ~TimerWindow();
    TimerWindow(const TimerWindow&) = delete;
    TimerWindow& operator=(const TimerWindow&) = delete;

    // Fails (forms::Failure) when the system has no timer left.
    forms::TimerId start(int ms, bool repeating, std::function<void()> callback);
    void stop(forms::TimerId id);
    // Any thread: task runs on the window's thread once it handles its messages.
    void post(std::function<void()> task);

    // A callback's failure goes here; it must not cross the window procedure.
    std::function<void(const std::string&)> onFailure;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void tick(forms::TimerId id);
    void runPosted();

    struct Entry {
        bool repeating;
        std::function<void()> callback;
    };
    HWND window_ = nullptr;
    std::map<forms::TimerId, Entry> timers_;
    forms::TimerId next_ = 1;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace win32
