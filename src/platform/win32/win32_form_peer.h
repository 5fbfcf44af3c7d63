// The native top-level window of one form and its controls' windows; it mirrors the model
// and turns the windows' input into model events.
#pragma once

#include <windows.h>

#include <memory>

#include "forms/form.h"
#include "forms/form_peer.h"
#include "platform/win32/control_windows.h"
#include "platform/win32/gdi_cache.h"
#include "platform/win32/tooltips.h"

namespace win32 {

class Win32Runtime;

class Win32FormPeer : public forms::FormPeer {
  public:
    Win32FormPeer(Win32Runtime& runtime, forms::Form& form);
    ~Win32FormPeer() override;
    Win32FormPeer(const Win32FormPeer&) = delete;
    Win32FormPeer& operator=(const Win32FormPeer&) = delete;

    forms::NativeHandle handle() const override;
    void formChanged(forms::FormProperty property) override;
    void controlChanged(forms::Control& control, forms::Property property) override;
    void show(forms::Form* owner, bool modal) override;
    void hide() override;
    void focus(forms::Control& control) override;
    void setTopMost(bool topMost) override;

    HWND window() const { return window_; }
    forms::Form& form() const { return form_; }
    // A key went up in this form's window or one of its controls.
    void keyUp(WPARAM key);
    // The dialog keys moved the focus from focusBefore with an arrow key: landing on an
    // option button selects it, as option groups do.
    void arrowMovedFocus(HWND focusBefore);

    static void registerClass(HINSTANCE instance, HICON icon, HICON smallIcon);

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR peer);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onActivate(WPARAM wParam);
    bool setCursorFor(HWND window, UINT hitTest);
    void placeWindow(bool firstShow);
    void applyIcon();
    void endModal();

    Win32Runtime& runtime_;
    forms::Form& form_;
    HWND window_ = nullptr;
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    GdiCache gdi_;
    std::unique_ptr<Tooltips> tips_;
    std::unique_ptr<ControlWindows> controls_;
    HWND modalOwner_ = nullptr;
    HWND savedFocus_ = nullptr;
    bool shownOnce_ = false;
    // The form's position, in twips, last applied to the window.
    POINT placedAt_{0, 0};
    bool dying_ = false;
};

}  // namespace win32
