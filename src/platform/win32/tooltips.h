// The tooltips of one form's controls, shown by one TOOLTIPS_CLASS window.
#pragma once

#include <windows.h>
// Needs the types of windows.h.
#include <commctrl.h>

#include <set>
#include <string>

namespace win32 {

class Tooltips {
  public:
    Tooltips(HWND owner, HINSTANCE instance);
    ~Tooltips();
    Tooltips(const Tooltips&) = delete;
    Tooltips& operator=(const Tooltips&) = delete;

    // Shows text over the control's window; empty text removes the tip.
    void set(HWND control, const std::wstring& text);

  private:
    TOOLINFOW toolInfo(HWND control, const std::wstring& text) const;

    HWND owner_;
    HWND window_ = nullptr;
    std::set<HWND> tools_;
};

}  // namespace win32
