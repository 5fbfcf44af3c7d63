#include "platform/win32/timer_window.h"

#include <exception>

#include "forms/failure.h"

namespace win32 {

namespace {

const wchar_t* const kClassName = L"GrabTimers";
constexpr UINT kRunPosted = WM_APP + 1;

}  // namespace

TimerWindow::TimerWindow(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TimerWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    if (!window_) throw forms::Failure("cannot create the timer window");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TimerWindow::~TimerWindow() {
    for (const auto& timer : timers_) KillTimer(window_, static_cast<UINT_PTR>(timer.first));
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

forms::TimerId TimerWindow::start(int ms, bool repeating, std::function<void()> callback) {
    const forms::TimerId id = next_++;
    if (!SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(ms < 0 ? 0 : ms),
                  nullptr)) {
        throw forms::Failure("no timer left");
    }
    timers_[id] = Entry{repeating, std::move(callback)};
    return id;
}

void TimerWindow::stop(forms::TimerId id) {
    if (timers_.erase(id) > 0) KillTimer(window_, static_cast<UINT_PTR>(id));
}

void TimerWindow::post(std::function<void()> task) {
    bool first = false;
    {
        const std::lock_guard lock(postedMutex_);
        first = posted_.empty();
        posted_.push_back(std::move(task));
    }
    // One message carries every task queued until it is handled.
    if (first) PostMessageW(window_, kRunPosted, 0, 0);
}

void TimerWindow::runPosted() {
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(postedMutex_);
        tasks.swap(posted_);
    }
    for (auto& task : tasks) {
        try {
            task();
        } catch (const std::exception& failure) {
            if (onFailure) onFailure(failure.what());
        }
    }
}

void TimerWindow::tick(forms::TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        KillTimer(window_, static_cast<UINT_PTR>(id));
        return;
    }
    // The callback may stop or start timers, this one included.
    std::function<void()> callback = it->second.callback;
    if (!it->second.repeating) stop(id);
    try {
        callback();
    } catch (const std::exception& failure) {
        if (onFailure) onFailure(failure.what());
    }
}

LRESULT CALLBACK TimerWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        auto* self = reinterpret_cast<TimerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) self->tick(static_cast<forms::TimerId>(wParam));
        return 0;
    }
    if (message == kRunPosted) {
        auto* self = reinterpret_cast<TimerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) self->runPosted();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32
