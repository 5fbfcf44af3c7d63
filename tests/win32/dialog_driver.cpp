// The timer looks for the dialog every 100 ms and stops once it has run the steps.
#include "dialog_driver.h"

#include <utility>

namespace dialog_driver {

namespace {

std::function<void(HWND)> pending;
std::wstring caption;

BOOL CALLBACK findDialog(HWND hwnd, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    if (IsWindowVisible(hwnd) && std::wstring(className) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !pending) return;
    // Stopped before the steps run: if they pump messages, another tick could come in the middle
    // of them.
    KillTimer(nullptr, timer);
    wchar_t text[256] = {};
    GetWindowTextW(dialog, text, 256);
    caption = text;
    // Moved out and cleared first, so steps that call arm again don't overwrite the function being
    // run. A moved-from std::function has no specified state, hence the explicit nullptr.
    auto steps = std::move(pending);
    pending = nullptr;
    steps(dialog);
}

struct ChildSearch {
    const std::wstring* text;
    bool found;
};

// EnumChildWindows also visits children of children. Text over 511 characters is cut here and
// can't match in full.
BOOL CALLBACK matchChild(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<ChildSearch*>(data);
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    if (*search->text == text) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void arm(std::function<void(HWND)> steps) {
    pending = std::move(steps);
    caption.clear();
    // Without a window the ticks come through this thread's message queue, so the dialog's own
    // loop dispatches them. The system picks the id, which tick gets as its third argument.
    SetTimer(nullptr, 0, 100, tick);
}

const std::wstring& lastCaption() { return caption; }

bool hasChildText(HWND dialog, const std::wstring& text) {
    ChildSearch search{&text, false};
    EnumChildWindows(dialog, matchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posted, not sent, so the call returns to the steps before the dialog handles the button.
void confirm(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); }

void cancel(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

}  // namespace dialog_driver
