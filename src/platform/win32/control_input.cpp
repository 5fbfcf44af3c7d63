/*
 * Translates what Windows reports about a control's window into user calls on the model's control.
 * deliverCommand picks a helper by the control's kind, because the same number means different
 * things for different window classes. The helpers first bring the model's text or selection up to
 * date and then raise the event, so that handlers see the current state. Drops take their own path
 * through deliverDrop, and both entry points make their model calls inside guarded.
 */
#include "platform/win32/control_input.h"

#include <string>
#include <vector>

#include "forms/list_box.h"
#include "forms/text_box.h"
#include "platform/win32/guarded.h"
#include "platform/win32/utf16.h"

namespace win32 {

namespace {

using forms::ControlKind;

// The text of the selected item, or empty when nothing is selected or the window reports an error
// (both are negative results). The reported length leaves out the terminator, so the buffer has
// one character more, which is cut off again at the end.
std::wstring listItem(HWND window, bool combo) {
    const LRESULT index = SendMessageW(window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    if (index < 0) return {};
    const LRESULT length = SendMessageW(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
                                        static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length));
    return item;
}

void buttonCommand(forms::Control& control, int code) {
    switch (code) {
        case BN_CLICKED:
            control.userClick();
            break;
        case BN_DOUBLECLICKED:
            // A second click in quick succession: a push button and a check box take it
            // as one more click; an option button, already selected, as a double click.
            if (control.kind() == ControlKind::OptionButton) {
                control.userDblClick();
            } else {
                control.userClick();
            }
            break;
        case BN_KILLFOCUS:
            control.userLostFocus();
            break;
        default:
            break;
    }
}

void textBoxCommand(forms::TextBox& box, HWND window, int code) {
    // A temporary stand-alone entry: readSelection uses only its control and window, so the id can
    // stay 0.
    NativeControl native{&box, window, 0};
    switch (code) {
        case EN_CHANGE:
            // The text goes in before the selection, since the selection's positions refer to the
            // new text.
            box.userEdit(narrow(windowText(window)));
            ControlWindows::readSelection(native);
            break;
        case EN_KILLFOCUS:
            // Read before the event, so that a lost-focus handler finds the selection the user
            // left behind.
            ControlWindows::readSelection(native);
            box.userLostFocus();
            break;
        default:
            break;
    }
}

// The codes are tested together with the kind because their numbers overlap: 4 is CBN_KILLFOCUS
// for a combo box but LBN_SETFOCUS for a list box.
void listCommand(forms::ListBox& list, HWND window, int code) {
    const bool combo = list.kind() == ControlKind::ComboBox;
    if ((!combo && code == LBN_SELCHANGE) || (combo && code == CBN_SELCHANGE)) {
        // The item is read from the list, not from the window's text: at CBN_SELCHANGE the combo
        // box's edit field still shows the previous text.
        list.setText(narrow(listItem(window, combo)));
        list.userClick();
    } else if (combo && code == CBN_EDITCHANGE) {
        list.setText(narrow(windowText(window)));
    } else if ((!combo && code == LBN_DBLCLK) || (combo && code == CBN_DBLCLK)) {
        list.userDblClick();
    } else if ((!combo && code == LBN_KILLFOCUS) || (combo && code == CBN_KILLFOCUS)) {
        list.userLostFocus();
    }
}

}  // namespace

// The casts rest on kind() alone; a combo box is a forms::ListBox in the model, so both list kinds
// share one helper.
void deliverCommand(forms::Runtime& runtime, const NativeControl& native, int code) {
    forms::Control& control = *native.control;
    const HWND window = native.window;
    guarded(runtime, [&] {
        switch (control.kind()) {
            case ControlKind::CommandButton:
            case ControlKind::CheckBox:
            case ControlKind::OptionButton:
                buttonCommand(control, code);
                break;
            case ControlKind::TextBox:
                textBoxCommand(static_cast<forms::TextBox&>(control), window, code);
                break;
            case ControlKind::Label:
            case ControlKind::Image:
                if (code == STN_CLICKED) control.userClick();
                if (code == STN_DBLCLK) control.userDblClick();
                break;
            case ControlKind::ListBox:
            case ControlKind::ComboBox:
                listCommand(static_cast<forms::ListBox&>(control), window, code);
                break;
            default:
                break;
        }
    });
}

void deliverDrop(forms::Runtime& runtime, const NativeControl& native, HDROP drop) {
    std::vector<std::string> files;
    // With the index 0xFFFFFFFF the call returns the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        files.push_back(narrow(path));
    }
    // The names are copied by now, so the handle can go before the model is called, and it is
    // released whatever the drop handler does.
    DragFinish(drop);
    forms::Control& control = *native.control;
    guarded(runtime, [&] { control.userDropFiles(files); });
}

}  // namespace win32
