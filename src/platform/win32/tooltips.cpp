#include "platform/win32/tooltips.h"

#include <commctrl.h>

namespace win32 {

Tooltips::Tooltips(HWND owner, HINSTANCE instance) : owner_(owner) {
    window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
}

Tooltips::~Tooltips() {
    if (window_) DestroyWindow(window_);
}

TOOLINFOW Tooltips::toolInfo(HWND control, const std::wstring& text) const {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner_;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    return info;
}

void Tooltips::set(HWND control, const std::wstring& text) {
    if (!window_) return;
    TOOLINFOW info = toolInfo(control, text);
    const bool known = tools_.count(control) > 0;
    if (text.empty()) {
        if (known) SendMessageW(window_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        tools_.erase(control);
    } else if (known) {
        SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    } else if (SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info))) {
        tools_.insert(control);
    }
}

}  // namespace win32
