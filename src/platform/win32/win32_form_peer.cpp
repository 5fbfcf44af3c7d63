#include "platform/win32/win32_form_peer.h"

#include <commctrl.h>

#include "forms/failure.h"
#include "forms/option_button.h"
#include "platform/win32/control_input.h"
#include "platform/win32/guarded.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_runtime.h"

namespace win32 {

namespace {

const wchar_t* const kFormClassName = L"GrabForm";

struct WindowStyles {
    DWORD style;
    DWORD exStyle;
};

WindowStyles stylesOf(const forms::Form& form) {
    using forms::BorderStyle;
    // No WS_CLIPCHILDREN: a group box leaves its inside to the form's background.
    DWORD style = 0;
    DWORD exStyle = 0;
    if (form.borderStyle() == BorderStyle::None) {
        // Frameless forms are the selection outline's edges: above everything, never in
        // the taskbar, and with takesFocus false never taking the activation either.
        style |= WS_POPUP;
        exStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        if (!form.takesFocus()) exStyle |= WS_EX_NOACTIVATE;
        return {style, exStyle};
    }
    style |= WS_OVERLAPPED | WS_CAPTION;
    if (form.controlBox()) style |= WS_SYSMENU;
    switch (form.borderStyle()) {
        case BorderStyle::FixedSingle:
            if (form.controlBox() && form.minButton()) style |= WS_MINIMIZEBOX;
            break;
        case BorderStyle::Sizable:
            style |= WS_THICKFRAME;
            if (form.controlBox() && form.minButton()) style |= WS_MINIMIZEBOX;
            if (form.controlBox() && form.maxButton()) style |= WS_MAXIMIZEBOX;
            break;
        case BorderStyle::FixedDialog:
            exStyle |= WS_EX_DLGMODALFRAME;
            break;
        case BorderStyle::FixedToolWindow:
            exStyle |= WS_EX_TOOLWINDOW;
            break;
        case BorderStyle::None:
            break;
    }
    if (!form.showInTaskbar() && form.borderStyle() != BorderStyle::FixedToolWindow) {
        exStyle |= WS_EX_TOOLWINDOW;
    }
    return {style, exStyle};
}

int shiftState() {
    int shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
    if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
    if (GetKeyState(VK_MENU) < 0) shift |= 4;
    return shift;
}

}  // namespace

void Win32FormPeer::registerClass(HINSTANCE instance, HICON icon, HICON smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Win32FormPeer::windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClassName;
    RegisterClassExW(&windowClass);
}

Win32FormPeer::Win32FormPeer(Win32Runtime& runtime, forms::Form& form)
    : runtime_(runtime), form_(form) {
    const WindowStyles styles = stylesOf(form);
    style_ = styles.style;
    exStyle_ = styles.exStyle;
    CreateWindowExW(exStyle_, kFormClassName, widen(form.caption()).c_str(), style_, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                    runtime.instance(), this);
    if (!window_) throw forms::Failure("cannot create the window of " + form.name());
    tips_ = std::make_unique<Tooltips>(window_, runtime.instance());
    controls_ = std::make_unique<ControlWindows>(
        runtime, form, window_, gdi_, *tips_, [this](NativeControl& native) {
            SetWindowSubclass(native.window, &Win32FormPeer::controlProc,
                              static_cast<UINT_PTR>(native.id), reinterpret_cast<DWORD_PTR>(this));
        });
    controls_->createMissing();
    applyIcon();
    placeWindow(false);
    runtime_.addPeer(*this);
}

Win32FormPeer::~Win32FormPeer() {
    dying_ = true;
    if (modalOwner_) EnableWindow(modalOwner_, TRUE);
    tips_.reset();
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    runtime_.removePeer(*this);
}

forms::NativeHandle Win32FormPeer::handle() const {
    return reinterpret_cast<forms::NativeHandle>(window_);
}

void Win32FormPeer::formChanged(forms::FormProperty property) {
    switch (property) {
        case forms::FormProperty::Caption:
            SetWindowTextW(window_, widen(form_.caption()).c_str());
            break;
        case forms::FormProperty::Geometry:
            placeWindow(false);
            break;
        case forms::FormProperty::Icon:
            applyIcon();
            break;
        case forms::FormProperty::TopMost:
            break;  // carried out by setTopMost
    }
}

void Win32FormPeer::controlChanged(forms::Control& control, forms::Property property) {
    controls_->mirror(control, property);
}

void Win32FormPeer::show(forms::Form* owner, bool modal) {
    const HWND ownerWindow = owner ? reinterpret_cast<HWND>(owner->hWnd()) : nullptr;
    if (ownerWindow)
        SetWindowLongPtrW(window_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(ownerWindow));
    if (!shownOnce_) {
        placeWindow(true);
        shownOnce_ = true;
    }
    if (modal && ownerWindow) {
        modalOwner_ = ownerWindow;
        EnableWindow(ownerWindow, FALSE);
    }
    if (form_.takesFocus()) {
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
    } else {
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    if (!modal) return;
    runtime_.runUntil([this] { return !form_.visible(); });
    endModal();
}

void Win32FormPeer::hide() {
    if (modalOwner_) {
        // The owner takes input again before this window goes, so it gets the activation.
        EnableWindow(modalOwner_, TRUE);
        if (GetActiveWindow() == window_) SetActiveWindow(modalOwner_);
    }
    ShowWindow(window_, SW_HIDE);
}

void Win32FormPeer::endModal() {
    if (!modalOwner_) return;
    EnableWindow(modalOwner_, TRUE);
    modalOwner_ = nullptr;
}

void Win32FormPeer::focus(forms::Control& control) {
    if (NativeControl* native = controls_->find(control)) SetFocus(native->window);
}

void Win32FormPeer::setTopMost(bool topMost) {
    SetWindowPos(window_, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32FormPeer::keyUp(WPARAM key) {
    const int shift = shiftState();
    guarded(runtime_, [&] { form_.userKeyUp(static_cast<int>(key), shift); });
}

void Win32FormPeer::arrowMovedFocus(HWND focusBefore) {
    const HWND focus = GetFocus();
    if (focus == focusBefore) return;
    NativeControl* native = controls_->find(focus);
    if (!native || native->control->kind() != forms::ControlKind::OptionButton) return;
    auto& option = static_cast<forms::OptionButton&>(*native->control);
    if (option.value()) return;
    guarded(runtime_, [&] { option.userClick(); });
}

void Win32FormPeer::placeWindow(bool firstShow) {
    const double tppX = runtime_.twipsPerPixelX();
    const double tppY = runtime_.twipsPerPixelY();
    RECT rect{0, 0, forms::twipsToPixels(form_.width(), tppX),
              forms::twipsToPixels(form_.height(), tppY)};
    if (form_.borderStyle() != forms::BorderStyle::None) {
        AdjustWindowRectEx(&rect, style_, FALSE, exStyle_);
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const POINT model{form_.left(), form_.top()};
    const bool manual = form_.startUpPosition() == forms::StartUpPosition::Manual;
    const bool centred = form_.startUpPosition() == forms::StartUpPosition::CenterScreen ||
                         form_.startUpPosition() == forms::StartUpPosition::CenterOwner;
    // A position the model sets wins over the system's; the start-up position decides
    // only at the first showing.
    const bool moved = model.x != placedAt_.x || model.y != placedAt_.y;

    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    if (firstShow && centred) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else if (moved || (firstShow && manual)) {
        x = forms::twipsToPixels(model.x, tppX);
        y = forms::twipsToPixels(model.y, tppY);
    } else {
        flags |= SWP_NOMOVE;
    }
    placedAt_ = model;
    SetWindowPos(window_, nullptr, x, y, width, height, flags);
}

void Win32FormPeer::applyIcon() {
    const HICON icon = form_.icon() ? reinterpret_cast<HICON>(form_.icon())
                                    : reinterpret_cast<HICON>(runtime_.appIcon());
    const HICON smallIcon = form_.icon() ? icon : runtime_.smallAppIcon();
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

bool Win32FormPeer::setCursorFor(HWND window, UINT hitTest) {
    bool crosshair = runtime_.mousePointer() == forms::MousePointer::Crosshair;
    if (!crosshair && hitTest == HTCLIENT) {
        if (const NativeControl* native = controls_->find(window)) {
            crosshair = native->control->mousePointer() == forms::MousePointer::Crosshair;
        }
    }
    if (!crosshair) return false;
    SetCursor(LoadCursorW(nullptr, IDC_CROSS));
    return true;
}

void Win32FormPeer::onActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) savedFocus_ = focus;
        return;
    }
    if (HIWORD(wParam)) return;  // activated while minimised
    HWND target = savedFocus_ && IsWindow(savedFocus_) && IsChild(window_, savedFocus_) &&
                          IsWindowVisible(savedFocus_) && IsWindowEnabled(savedFocus_)
                      ? savedFocus_
                      : controls_->firstFocusable();
    SetFocus(target ? target : window_);
}

LRESULT CALLBACK Win32FormPeer::windowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* peer =
            static_cast<Win32FormPeer*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        peer->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer));
    }
    auto* peer = reinterpret_cast<Win32FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!peer || !peer->controls_) return DefWindowProcW(window, message, wParam, lParam);
    return peer->onMessage(message, wParam, lParam);
}

LRESULT Win32FormPeer::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Unloading destroys this peer; nothing of it is touched afterwards.
            guarded(runtime_, [&] { form_.userClose(); });
            return 0;
        case WM_COMMAND:
            if (lParam) {
                const NativeControl* native = controls_->find(reinterpret_cast<HWND>(lParam));
                if (native && !controls_->mirroring()) {
                    deliverCommand(runtime_, *native, HIWORD(wParam));
                }
            }
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            if (HBRUSH brush = controls_->colors(reinterpret_cast<HWND>(lParam),
                                                 reinterpret_cast<HDC>(wParam))) {
                return reinterpret_cast<LRESULT>(brush);
            }
            break;
        case WM_SETCURSOR:
            if (setCursorFor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
            break;
        case WM_ERASEBKGND:
            if (form_.backColor()) {
                RECT client{};
                GetClientRect(window_, &client);
                FillRect(reinterpret_cast<HDC>(wParam), &client,
                         gdi_.brush(colorRef(*form_.backColor())));
                return 1;
            }
            break;
        case DM_GETDEFID: {
            // Enter in the form clicks the focused button, else the default one.
            const int id = controls_->defaultButtonId();
            return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
        }
        case WM_ACTIVATE:
            onActivate(wParam);
            return 0;
        case WM_MOUSEACTIVATE:
            if (!form_.takesFocus()) return MA_NOACTIVATE;
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Win32FormPeer::controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR peer) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &Win32FormPeer::controlProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<Win32FormPeer*>(peer);
    if (self->dying_) return DefSubclassProc(window, message, wParam, lParam);
    return self->onControlMessage(window, message, wParam, lParam);
}

LRESULT Win32FormPeer::onControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    NativeControl* native = controls_->find(window);
    if (!native) return DefSubclassProc(window, message, wParam, lParam);
    const bool textBox = native->control->kind() == forms::ControlKind::TextBox;
    switch (message) {
        case WM_SETCURSOR:
            if (setCursorFor(window, LOWORD(lParam))) return TRUE;
            break;
        case WM_DROPFILES:
            deliverDrop(runtime_, *native, reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_LBUTTONDBLCLK:
            if (textBox) {
                // The edit control selects the word first, then the model hears of it.
                forms::Control& control = *native->control;
                const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
                guarded(runtime_, [&] { control.userDblClick(); });
                return result;
            }
            break;
        case WM_LBUTTONUP:
        case WM_KEYUP:
            if (textBox) {
                const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
                if (NativeControl* edited = controls_->find(window)) {
                    guarded(runtime_, [&] { ControlWindows::readSelection(*edited); });
                }
                return result;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace win32
