// Form peers against real windows: placement from twips, mirrored state, native input
// proposed to the model, dialog keys, modal loops and closing.
#include <windows.h>

#include <cmath>
#include <memory>
#include <vector>

#include "check.h"
#include "forms/check_box.h"
#include "forms/command_button.h"
#include "forms/frame.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_form_peer.h"
#include "platform/win32/win32_runtime.h"

namespace {

// Forms going away leave a quit message when they were the last; the next case must not
// find it.
struct QuitDrained {
    ~QuitDrained() {
        MSG message;
        // The filter takes quit messages alone and leaves others in the queue.
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

// A form with a text box, a frame holding a check box and two option buttons, and two command
// buttons. Tab indexes run from 0 to 6 in that order. The handlers just count or record, so a case
// can tell one event from none or two.
struct TestForm : forms::Form {
    explicit TestForm(forms::Runtime& runtime) : forms::Form(runtime, "TestForm") {
        setCaption("测试 ");
        setBorderStyle(forms::BorderStyle::FixedSingle);
        setMaxButton(false);
        setStartUpPosition(forms::StartUpPosition::CenterScreen);
        setClientSize(4500, 3000);
        box = &add<forms::TextBox>("Box");
        box->setGeometry({600, 300, 1500, 300});
        box->setTabIndex(0);
        frame = &add<forms::Frame>("Frame");
        frame->setGeometry({300, 900, 3000, 1500});
        frame->setCaption("组");
        frame->setTabIndex(1);
        check = &add<forms::CheckBox>("Check", frame);
        check->setGeometry({150, 300, 1500, 300});
        check->setTabIndex(2);
        for (int i = 0; i < 2; ++i) {
            option[i] = &add<forms::OptionButton>("Op", frame, i);
            // Inside the frame the buttons sit at 700 and 1050 twips, so the second ends at 1350,
            // within the frame's height of 1500.
            option[i]->setGeometry({150, 700 + 350 * i, 1500, 300});
            option[i]->setTabIndex(3 + i);
        }
        ok = &add<forms::CommandButton>("Ok");
        ok->setCaption("确定");
        // Enter goes to this button when the focus is on a control that does not take the key
        // itself.
        ok->setDefault(true);
        ok->setGeometry({3450, 300, 900, 400});
        ok->setTabIndex(5);
        other = &add<forms::CommandButton>("Other");
        other->setGeometry({3450, 900, 900, 400});
        other->setTabIndex(6);
        ok->onClick = [this] { ++okClicks; };
        other->onClick = [this] { ++otherClicks; };
        check->onClick = [this] { ++checkClicks; };
        box->onLostFocus = [this] { ++lostFocus; };
        onKeyUp = [this](int key, int shift) {
            lastKey = key;
            lastShift = shift;
        };
    }

    HWND window() const { return reinterpret_cast<HWND>(hWnd()); }
    // The window id is 100 plus the control's place in the form's list. GetDlgItem searches direct
    // children, so controls inside the frame are also found as children of the form's window.
    HWND of(const forms::Control& control) const {
        for (std::size_t i = 0; i < controls().size(); ++i) {
            if (controls()[i].get() == &control) {
                return GetDlgItem(window(), 100 + static_cast<int>(i));
            }
        }
        return nullptr;
    }

    // The form owns the controls; these pointers last as long as it does.
    forms::TextBox* box;
    forms::Frame* frame;
    forms::CheckBox* check;
    forms::OptionButton* option[2];
    forms::CommandButton* ok;
    forms::CommandButton* other;
    int okClicks = 0;
    int otherClicks = 0;
    int checkClicks = 0;
    int lostFocus = 0;
    int lastKey = 0;
    // Starts at a value no key event reports, so that a shift state of 0 is known to have come
    // from the handler.
    int lastShift = -1;
};

RECT clientRectOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // The rectangle is passed as its two corner points, hence the count of 2. The result is in the
    // client coordinates of the parent window.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Rounds to the nearest pixel: at 15 twips per pixel, 700 twips are 46.67 and become 47.
int pixels(int twips, double twipsPerPixel) {
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

// Hands the message to the runtime's own dispatch instead of sending it straight to the window,
// which would pass by the keyboard handling done there for dialog keys and key preview.
void send(win32::Win32Runtime& runtime, HWND window, UINT message, WPARAM key) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = key;
    // A released key has the two top bits set, for "was down" and "goes up"; a pressed one carries
    // just the repeat count of 1.
    msg.lParam = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001) : 1;
    runtime.dispatch(msg);
}

// A test form shown on a runtime of its own, leaving no quit message behind.
struct ShownForm {
    // The members exist before this body runs, so the form can be shown at once. Their order
    // matters: the form needs the runtime, and on the way out the form goes first, then the
    // runtime, and the quit message is drained last.
    ShownForm() { form.show(); }
    QuitDrained drained;
    win32::Win32Runtime runtime{GetModuleHandleW(nullptr)};
    TestForm form{runtime};
};

}  // namespace

WIN32_TEST(FormPeer, WindowAndControlsSitAtTheirTwipsInPixels) {
    ShownForm shown;
    win32::Win32Runtime& runtime = shown.runtime;
    TestForm& form = shown.form;
    const double tpp = runtime.twipsPerPixelX();

    RECT client{};
    GetClientRect(form.window(), &client);
    // The size asked for is that of the client area; border and title bar come on top of it.
    EXPECT_EQ(client.right, pixels(4500, tpp));
    EXPECT_EQ(client.bottom, pixels(3000, tpp));
    RECT outer{};
    GetWindowRect(form.window(), &outer);
    // Centred by the outer width, with the frame included.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    const LONG_PTR style = GetWindowLongPtrW(form.window(), GWL_STYLE);
    EXPECT_TRUE((style & WS_MINIMIZEBOX) != 0);
    EXPECT_TRUE((style & (WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0);
    wchar_t caption[32];
    GetWindowTextW(form.window(), caption, 32);
    // The blank at the end of the caption must survive.
    EXPECT_EQ(win32::narrow(caption), std::string("测试 "));

    const RECT box = clientRectOf(form.of(*form.box));
    EXPECT_EQ(box.left, pixels(600, tpp));
    EXPECT_EQ(box.top, pixels(300, tpp));
    EXPECT_EQ(box.right - box.left, pixels(1500, tpp));
    // Inside a frame, places count from the frame's corner.
    const RECT check = clientRectOf(form.of(*form.check));
    EXPECT_EQ(check.left, pixels(300 + 150, tpp));
    EXPECT_EQ(check.top, pixels(900 + 300, tpp));
    // Moving the frame alone has to carry its controls along: the check box goes from 300 + 150 =
    // 450 to 600 + 150 = 750 twips.
    form.frame->setGeometry({600, 1200, 3000, 1500});
    EXPECT_EQ(clientRectOf(form.of(*form.check)).left, pixels(600 + 150, tpp));
    // The first control in tab order has the focus once the form is shown.
    EXPECT_EQ(GetFocus(), form.of(*form.box));
}

WIN32_TEST(FormPeer, CheckAndOptionButtonsShowTheModelAndProposeClicks) {
    ShownForm shown;
    TestForm& form = shown.form;
    const HWND check = form.of(*form.check);

    // Setting the value from code also counts as a click, so the counter is 1 before the user has
    // done anything.
    form.check->setValue(1);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(form.checkClicks, 1);
    // A click on the window asks the model for a change. One click must raise one event, not a
    // second when the new value is mirrored back to the window.
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_EQ(form.check->value(), 0);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(form.checkClicks, 2);
    // The third state is shown as greyed, and a click on it leads to 0, not to 1.
    form.check->setValue(2);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_EQ(form.check->value(), 0);

    form.option[0]->setValue(true);
    // Selecting the second button must clear the first, both in the model and in the windows.
    SendMessageW(form.of(*form.option[1]), BM_CLICK, 0, 0);
    EXPECT_TRUE(!form.option[0]->value() && form.option[1]->value());
    EXPECT_EQ(SendMessageW(form.of(*form.option[0]), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(form.of(*form.option[1]), BM_GETCHECK, 0, 0), BST_CHECKED);

    form.option[0]->setEnabled(false);
    EXPECT_TRUE(!IsWindowEnabled(form.of(*form.option[0])));
    // The check box's window is a sibling of the frame's, so Windows would not hide it with the
    // frame; the peer has to do that, and undo it.
    form.frame->setVisible(false);
    EXPECT_TRUE(!IsWindowVisible(check));
    form.frame->setVisible(true);
    EXPECT_TRUE(IsWindowVisible(check) != 0);
}

WIN32_TEST(FormPeer, ArrowKeysSelectTheOptionButtonTheyMoveTo) {
    ShownForm shown;
    win32::Win32Runtime& runtime = shown.runtime;
    TestForm& form = shown.form;
    SetForegroundWindow(form.window());
    std::vector<int> clicked;
    for (int i = 0; i < 2; ++i) form.option[i]->onClick = [&clicked, i] { clicked.push_back(i); };
    form.option[0]->setValue(true);
    // Setting the value above already raised a click, which must not be counted with the arrows.
    clicked.clear();

    struct Step {
        WPARAM key;
        int selected;
    };
    // The group wraps round at both ends.
    const Step steps[] = {{VK_DOWN, 1}, {VK_DOWN, 0}, {VK_RIGHT, 1}, {VK_UP, 0}, {VK_LEFT, 1}};
    SetFocus(form.of(*form.option[0]));
    for (const Step& step : steps) {
        // The focus is asked for anew in each round, since the step before has moved it.
        send(runtime, GetFocus(), WM_KEYDOWN, step.key);
        EXPECT_EQ(GetFocus(), form.of(*form.option[step.selected]));
        EXPECT_TRUE(form.option[step.selected]->value());
        EXPECT_TRUE(!form.option[1 - step.selected]->value());
        EXPECT_EQ(SendMessageW(form.of(*form.option[step.selected]), BM_GETCHECK, 0, 0),
                  BST_CHECKED);
    }
    // One click for each of the five moves.
    EXPECT_EQ(clicked.size(), 5u);

    // A check box is a group of its own: an arrow leaves it and its value alone.
    SetFocus(form.of(*form.check));
    send(runtime, GetFocus(), WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(GetFocus(), form.of(*form.check));
    EXPECT_EQ(form.checkClicks, 0);
}

WIN32_TEST(FormPeer, TypedTextReachesTheModelAndTheModelsTextReachesTheWindow) {
    ShownForm shown;
    TestForm& form = shown.form;
    const HWND box = form.of(*form.box);

    // Setting the window's text stands in for typing: the edit control reports the change to its
    // parent, and the model takes the new text from there.
    SetWindowTextW(box, win32::widen("你好 Z:\\").c_str());
    EXPECT_EQ(form.box->text(), std::string("你好 Z:\\"));
    EXPECT_EQ(form.lostFocus, 0);
    form.box->setText("中文abc");
    wchar_t text[32];
    GetWindowTextW(box, text, 32);
    EXPECT_EQ(win32::narrow(text), std::string("中文abc"));

    form.box->setText(
        "\xF0\x9F\x93\xB7"
        "abc");
    // The model counts characters, the window UTF-16 units. The camera before the selection takes
    // two units, so start 1 and length 2 become units 2 to 4, the letters "ab".
    form.box->setSelStart(1);
    form.box->setSelLength(2);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);

    // Moving the focus between native windows has to reach the model as a lost focus, exactly
    // once.
    SetFocus(form.of(*form.other));
    EXPECT_EQ(form.lostFocus, 1);
}

WIN32_TEST(FormPeer, EnterClicksTheFocusedOrTheDefaultButton) {
    ShownForm shown;
    win32::Win32Runtime& runtime = shown.runtime;
    TestForm& form = shown.form;
    SetForegroundWindow(form.window());

    form.box->setFocus();
    // A text box has no use for Enter, so the default button is clicked.
    send(runtime, form.of(*form.box), WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(form.okClicks, 1);
    SetFocus(form.of(*form.other));
    // A focused button takes Enter for itself, and the default button's count stays at 1.
    send(runtime, form.of(*form.other), WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(form.otherClicks, 1);
    EXPECT_EQ(form.okClicks, 1);
}

WIN32_TEST(FormPeer, KeyPreviewHearsKeysOfItsControls) {
    ShownForm shown;
    win32::Win32Runtime& runtime = shown.runtime;
    TestForm& form = shown.form;
    // Without key preview the form hears nothing of a key that goes to its control, so the
    // recorded key is still 0.
    send(runtime, form.of(*form.box), WM_KEYUP, VK_ESCAPE);
    EXPECT_EQ(form.lastKey, 0);
    form.setKeyPreview(true);
    send(runtime, form.of(*form.box), WM_KEYUP, VK_ESCAPE);
    EXPECT_EQ(form.lastKey, VK_ESCAPE);
    EXPECT_EQ(form.lastShift, 0);
}

WIN32_TEST(FormPeer, ModalShowKeepsTheOwnerFromInputUntilHidden) {
    QuitDrained drained;
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    TestForm owner(runtime);
    owner.show();
    TestForm dialog(runtime);
    // Starts as true, so the case also fails if the timer callback never runs.
    bool ownerEnabledMeanwhile = true;
    // The timer has to be started beforehand because showModal does not return until the dialog is
    // hidden. Its callback runs inside the modal loop, which is where the owner must be disabled.
    runtime.startTimer(50, false, [&] {
        ownerEnabledMeanwhile = IsWindowEnabled(owner.window()) != 0;
        dialog.hide();
    });
    dialog.showModal(owner);
    EXPECT_TRUE(!ownerEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner.window()) != 0);
    EXPECT_TRUE(!IsWindowVisible(dialog.window()));
    // Hiding ends the modal loop but, unlike closing, leaves the form loaded.
    EXPECT_TRUE(dialog.loaded());
}

WIN32_TEST(FormPeer, CloseUnloadsTheFormAndDestroysItsWindow) {
    QuitDrained drained;
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    TestForm form(runtime);
    int unloads = 0;
    form.onUnload = [&] { ++unloads; };
    form.show();
    // The handle is kept from before the close, so that the window itself can be checked
    // afterwards.
    const HWND window = form.window();
    // Sent and not posted: the close has been handled when the call returns, and the checks can
    // follow at once.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(!form.loaded());
    EXPECT_TRUE(!IsWindow(window));
    MSG message;
    // The last form going away must ask the message loop to end. The message is just looked at
    // here; the drain takes it out when the case ends.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0);
}
