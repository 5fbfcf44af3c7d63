#include "platform/win32/copy_channel.h"

#include <string>
#include <string_view>

namespace win32 {
namespace {

// "Local\": one copy per logon session, as each user has a desktop of their own.
const wchar_t* const kMutexName = L"Local\\Vorlik_grab.copy";
const wchar_t* const kReadyName = L"Local\\Vorlik_grab.copy-ready";
const wchar_t* const kClassName = L"GrabCopyChannel";
// Marks grab's WM_COPYDATA among whatever else reaches the window.
constexpr ULONG_PTR kActionData = 0x47524142;  // "GRAB"
constexpr UINT kPerform = WM_APP + 1;
constexpr DWORD kStartingWaitMs = 10000;
constexpr UINT kAnswerWaitMs = 5000;
constexpr std::size_t kLongestName = 16;

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

HWND runningCopy() { return FindWindowExW(HWND_MESSAGE, nullptr, kClassName, nullptr); }

void handTo(HWND window, app::Action action) {
    // The running copy may bring its window to the front: this start, which the user just
    // made, has the right to and passes it on.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != 0) AllowSetForegroundWindow(process);
    const std::string name = app::actionName(action);
    COPYDATASTRUCT data{};
    data.dwData = kActionData;
    data.cbData = static_cast<DWORD>(name.size());
    data.lpData = const_cast<char*>(name.data());
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, kAnswerWaitMs, &answer);
    if (sent == 0 || answer != TRUE)
        throw CopyChannel::NoAnswer("the running copy does not answer");
}

HWND createWindow(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                           nullptr);
}

}  // namespace

CopyChannel::Claim CopyChannel::claim(HINSTANCE instance, app::Action action) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    if (!mutex) throw systemError("cannot make the mutex of the running copy");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReadyName);
    if (!ready) {
        CloseHandle(mutex);
        throw systemError("cannot make the event of the running copy");
    }
    const auto release = [&] {
        CloseHandle(ready);
        CloseHandle(mutex);
    };
    for (;;) {
        // Held for the whole run; an ended copy's mutex is abandoned and taken here.
        const DWORD owned = WaitForSingleObject(mutex, 0);
        if (owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED) break;
        if (const HWND window = runningCopy()) {
            try {
                handTo(window, action);
            } catch (...) {
                release();
                throw;
            }
            release();
            return Claim{nullptr, true};
        }
        // The running copy is still starting: its window comes, or it ends and frees the
        // mutex.
        HANDLE waits[] = {mutex, ready};
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kStartingWaitMs);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED_0) break;
        if (woken != WAIT_OBJECT_0 + 1) {
            release();
            throw NoAnswer("the running copy does not answer");
        }
        if (runningCopy()) continue;
        // Ready, yet no window: the copy is ending, and its mutex comes free.
        const DWORD ended = WaitForSingleObject(mutex, kStartingWaitMs);
        if (ended == WAIT_OBJECT_0 || ended == WAIT_ABANDONED) break;
        release();
        throw NoAnswer("the running copy does not answer");
    }
    const HWND window = createWindow(instance, &CopyChannel::windowProc);
    if (!window) {
        ReleaseMutex(mutex);
        release();
        throw systemError("cannot make the window of the running copy");
    }
    SetEvent(ready);
    return Claim{std::unique_ptr<CopyChannel>(new CopyChannel(mutex, ready, window)), false};
}

CopyChannel::CopyChannel(HANDLE mutex, HANDLE ready, HWND window)
    : mutex_(mutex), ready_(ready), window_(window) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CopyChannel::~CopyChannel() {
    // Not ready before the window goes: a start that finds it ready finds the window too.
    ResetEvent(ready_);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    ReleaseMutex(mutex_);
    CloseHandle(ready_);
    CloseHandle(mutex_);
}

void CopyChannel::serve(std::function<void(app::Action)> perform) { perform_ = std::move(perform); }

LRESULT CALLBACK CopyChannel::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CopyChannel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!self || !data || data->dwData != kActionData || data->cbData > kLongestName ||
            (data->cbData > 0 && !data->lpData)) {
            return FALSE;
        }
        const auto action = app::actionNamed(
            std::string_view(static_cast<const char*>(data->lpData), data->cbData));
        if (!action) return FALSE;
        // Done from the loop, after the answer: an action may open a modal box, and the
        // start must not wait on it.
        PostMessageW(window, kPerform, static_cast<WPARAM>(*action), 0);
        return TRUE;
    }
    if (message == kPerform) {
        if (self && self->perform_) {
            try {
                self->perform_(static_cast<app::Action>(wParam));
            } catch (...) {
                // A failure must not cross the window procedure; the action's own handlers
                // report what they report.
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32
