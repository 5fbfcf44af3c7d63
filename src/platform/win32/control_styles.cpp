/*
 * Chooses the window class and style bits that make a native window behave like a given model
 * control. nativeClassOf switches on the control's kind and reads the design properties that
 * change the style; labels and text boxes have helpers of their own. The notification styles set
 * here decide which codes a window sends to its parent at all, so they belong together with the
 * code that handles those notifications. takesFocus names the same kinds that get WS_TABSTOP here,
 * and the two must be changed together.
 */
#include "platform/win32/control_styles.h"

#include "forms/command_button.h"
#include "forms/image.h"
#include "forms/label.h"
#include "forms/text_box.h"
#include "platform/win32/line_window.h"

namespace win32 {

namespace {

NativeClass labelClass(const forms::Label& label) {
    // Without SS_NOTIFY a static window sends neither STN_CLICKED nor STN_DBLCLK, and the label
    // could not be clicked.
    DWORD style = SS_NOTIFY;
    switch (label.alignment()) {
        case forms::Alignment::Left:
            style |= SS_LEFT;
            break;
        case forms::Alignment::Right:
            style |= SS_RIGHT;
            break;
        case forms::Alignment::Center:
            style |= SS_CENTER;
            break;
    }
    if (label.singleBorder()) style |= WS_BORDER;
    return {L"STATIC", style, 0};
}

NativeClass textBoxClass(const forms::TextBox& box) {
    DWORD style = WS_TABSTOP;
    // A multi-line box gets no horizontal scrolling, which is what makes it wrap its lines; a
    // single-line one scrolls sideways as the user types past its edge.
    style |= box.multiLine() ? ES_MULTILINE | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
    if (box.locked()) style |= ES_READONLY;
    // An edit control hides its selection when it loses the focus unless this style is set.
    if (!box.hideSelection()) style |= ES_NOHIDESEL;
    return {L"EDIT", style, box.border() ? static_cast<DWORD>(WS_EX_CLIENTEDGE) : 0u};
}

}  // namespace

// Each cast relies on kind() naming the control's real type. BS_NOTIFY on the buttons is what
// makes them report BN_KILLFOCUS, from which the lost-focus event comes.
NativeClass nativeClassOf(const forms::Control& control) {
    using forms::ControlKind;
    // Check and option buttons are the plain, not the automatic kinds: the model decides
    // their state and the window only shows it. Captions wrap when they are too long.
    switch (control.kind()) {
        case ControlKind::Label:
            return labelClass(static_cast<const forms::Label&>(control));
        case ControlKind::TextBox:
            return textBoxClass(static_cast<const forms::TextBox&>(control));
        case ControlKind::CommandButton: {
            const bool isDefault = static_cast<const forms::CommandButton&>(control).isDefault();
            return {L"BUTTON",
                    static_cast<DWORD>(WS_TABSTOP | BS_NOTIFY | BS_MULTILINE |
                                       (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)),
                    0};
        }
        // The three-state kind is needed because a check box's value can also be 2, shown as the
        // indeterminate mark.
        case ControlKind::CheckBox:
            return {L"BUTTON",
                    static_cast<DWORD>(WS_TABSTOP | BS_NOTIFY | BS_MULTILINE | BS_3STATE), 0};
        case ControlKind::OptionButton:
            return {L"BUTTON",
                    static_cast<DWORD>(WS_TABSTOP | BS_NOTIFY | BS_MULTILINE | BS_RADIOBUTTON), 0};
        // A group box takes no tab stop and sends no focus notifications; it is only an edge with
        // a caption.
        case ControlKind::Frame:
            return {L"BUTTON", static_cast<DWORD>(BS_GROUPBOX), 0};
        // A stretched picture is fitted to the window; otherwise it keeps its size and stands in
        // the middle.
        case ControlKind::Image: {
            const bool stretch = static_cast<const forms::Image&>(control).stretch();
            return {L"STATIC",
                    static_cast<DWORD>(SS_ICON | SS_NOTIFY |
                                       (stretch ? SS_REALSIZECONTROL : SS_CENTERIMAGE)),
                    0};
        }
        // Created disabled, so that the line takes no mouse or keyboard input.
        case ControlKind::Line:
            return {kLineClassName, WS_DISABLED, 0};
        // No sorting style, here or for the combo box: items must keep the model's order, as they
        // are added by index.
        case ControlKind::ListBox:
            return {L"LISTBOX",
                    static_cast<DWORD>(WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS),
                    WS_EX_CLIENTEDGE};
        // CBS_DROPDOWN has an editable field, so the text need not be one of the items.
        case ControlKind::ComboBox:
            return {L"COMBOBOX",
                    static_cast<DWORD>(WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL |
                                       CBS_HASSTRINGS),
                    0};
        // The null class name tells ControlWindows to make no window.
        case ControlKind::Timer:
            return {};
    }
    return {};
}

bool takesFocus(forms::ControlKind kind) {
    using forms::ControlKind;
    switch (kind) {
        case ControlKind::TextBox:
        case ControlKind::CommandButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
            return true;
        default:
            return false;
    }
}

}  // namespace win32
