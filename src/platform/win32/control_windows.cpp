/*
 * Makes a child window for each model control that has a native class and keeps it showing what
 * the model holds. createMissing builds the windows in tab order and create fills each from the
 * model; afterwards mirror carries over single property changes. All windows are direct children
 * of one parent, even those of controls inside a frame, so positions, visibility and enabling are
 * worked out here along the container chain. controls_ pairs each control with its window and id,
 * and mirroring_ is above zero while the model is being written to a window. In the other
 * direction, readSelection brings the user's selection into the model.
 */
#include "platform/win32/control_windows.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "forms/check_box.h"
#include "forms/command_button.h"
#include "forms/image.h"
#include "forms/line.h"
#include "forms/list_box.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "platform/win32/caption_fit.h"
#include "platform/win32/control_styles.h"
#include "platform/win32/line_window.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_runtime.h"

namespace win32 {

namespace {

// The face the program's Chinese texts were laid out in; where it is missing the GB2312
// character set still leads the font mapper to a face that has the characters.
const forms::Font kDefaultFont{"宋体", 9.0, false, false, GB2312_CHARSET};

// A text that does not fit its box at the design's size is drawn smaller, down to this
// share of it; below it the text would no longer be read.
constexpr int kSmallestFontPercent = 60;

// The dropped-down list of a combo box is part of its window.
constexpr int kComboListPixels = 160;

// A control shows only if it and every container around it are visible. Windows cannot work this
// out by itself, because a frame's window is a sibling of its contents, not their parent.
bool shownInModel(const forms::Control& control) {
    for (const forms::Control* c = &control; c; c = c->container()) {
        if (!c->visible()) return false;
    }
    return true;
}

// The same rule for enabling: a disabled frame disables everything in it, at any depth.
bool enabledInModel(const forms::Control& control) {
    for (const forms::Control* c = &control; c; c = c->container()) {
        if (!c->enabled()) return false;
    }
    return true;
}

// The top-left corner of the control's container on the form, in twips.
POINT containerOrigin(const forms::Control& control) {
    // Geometry is relative to the direct container, so the offsets add up: a control in a frame at
    // left 600, itself in a frame at left 240, has its origin at 840.
    POINT origin{0, 0};
    for (const forms::Control* c = control.container(); c; c = c->container()) {
        origin.x += c->geometry().left;
        origin.y += c->geometry().top;
    }
    return origin;
}

// True at any depth of nesting, but not for the frame itself; cascade tests that case separately.
bool holds(const forms::Control& frame, const forms::Control& control) {
    for (const forms::Control* c = control.container(); c; c = c->container()) {
        if (c == &frame) return true;
    }
    return false;
}

// A counter rather than a flag, so that scopes can nest, and the destructor takes it back on every
// way out, early returns included. The counter must outlive the scope.
struct MirrorScope {
    explicit MirrorScope(int& depth) : depth(depth) { ++depth; }
    ~MirrorScope() { --depth; }
    int& depth;
};

}  // namespace

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    // The length asked for first may be larger than the text, so the string is cut to what was
    // really copied; a failed call gives an empty string.
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

ControlWindows::ControlWindows(Win32Runtime& runtime, forms::Form& form, HWND parent, GdiCache& gdi,
                               Tooltips& tips, std::function<void(NativeControl&)> onCreated)
    : runtime_(runtime),
      form_(form),
      parent_(parent),
      gdi_(gdi),
      tips_(tips),
      onCreated_(std::move(onCreated)) {}

// Can be called again at any time: controls that have a window already, and kinds without one, are
// passed over.
void ControlWindows::createMissing() {
    std::vector<forms::Control*> order;
    for (const auto& control : form_.controls()) {
        if (!find(*control) && nativeClassOf(*control).className) order.push_back(control.get());
    }
    // Windows made in tab order are in tab order for the dialog keys too.
    std::stable_sort(order.begin(), order.end(),
                     [](const forms::Control* a, const forms::Control* b) {
                         // The sort is stable, so controls with the same tab index keep their
                         // order on the form.
                         return a->tabIndex() < b->tabIndex();
                     });
    // WS_GROUP marks where the arrow keys stop moving between option buttons. Option buttons that
    // follow each other directly in one container share a group: with A and B in one frame and C
    // in another, A and C start groups and B does not. The first window of each call starts one
    // too.
    const forms::Control* previous = nullptr;
    for (forms::Control* control : order) {
        const bool sameGroup = previous && control->kind() == forms::ControlKind::OptionButton &&
                               previous->kind() == forms::ControlKind::OptionButton &&
                               previous->container() == control->container();
        create(*control, !sameGroup);
        previous = control;
    }
    // A box can only be fitted once the neighbours that overlap it are there.
    if (!order.empty()) {
        // Windows from earlier calls are fitted again as well, since a new neighbour may take room
        // from their text.
        for (const NativeControl& native : controls_) applyFont(native);
    }
}

// Makes one window and fills it from the model. When Windows refuses, the failure is reported and
// nothing is recorded, so the control still counts as missing and the next createMissing tries it
// again.
void ControlWindows::create(forms::Control& control, bool startsGroup) {
    const NativeClass native = nativeClassOf(control);
    DWORD style = WS_CHILD | native.style;
    if (startsGroup) style |= WS_GROUP;
    if (shownInModel(control)) style |= WS_VISIBLE;
    if (!enabledInModel(control)) style |= WS_DISABLED;

    const auto& all = form_.controls();
    const auto position =
        std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.get() == &control; });
    // The id follows from the control's place on the form: the third control gets 102. Starting at
    // 100 keeps clear of IDOK and IDCANCEL, which the dialog keys send, and of 0, which
    // defaultButtonId returns for none. An id stays unique only while controls keep their
    // positions.
    const int id = 100 + static_cast<int>(position - all.begin());

    // A list box's caption is the text of its selected item, which can only be shown once
    // applyItems has added the items.
    const bool captioned = control.kind() != forms::ControlKind::Image &&
                           control.kind() != forms::ControlKind::Line &&
                           control.kind() != forms::ControlKind::ListBox;
    const std::wstring text = captioned ? widen(control.caption()) : std::wstring();
    RECT rect = pixelRect(control);
    // Opened before the window exists, so that notifications sent while it is created and filled
    // arrive with mirroring_ above zero.
    MirrorScope scope(mirroring_);
    HWND window = CreateWindowExW(native.exStyle, native.className, text.c_str(), style, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, parent_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  runtime_.instance(), nullptr);
    if (!window) {
        runtime_.reportFailure("cannot create the window of " + control.name());
        return;
    }
    // Recorded before it is filled, so that find() already knows the window when it sends messages
    // during the steps below.
    controls_.push_back(NativeControl{&control, window, id});
    const NativeControl& made = controls_.back();
    // These steps run for any kind: those meant for one kind return at once for the others.
    applyFont(made);
    applyValue(made);
    applyItems(made);
    applyPicture(made);
    applyLine(made);
    tips_.set(window, widen(control.toolTipText()));
    if (control.acceptsDrops()) DragAcceptFiles(window, TRUE);
    // Called last, when the window already shows the control's whole state.
    onCreated_(controls_.back());
}

// Brings one changed property from the model to the window. Changes to a control without a native
// class, such as a timer, end here.
void ControlWindows::mirror(forms::Control& control, forms::Property property) {
    if (!nativeClassOf(control).className) return;
    if (!find(control)) {
        // A control added after the form was loaded; its new window shows every property.
        createMissing();
        return;
    }
    MirrorScope scope(mirroring_);
    // Cannot be null, as the missing case has returned above.
    const NativeControl& native = *find(control);
    using forms::Property;
    switch (property) {
        case Property::Caption:
            applyText(native);
            break;
        case Property::Geometry:
            // Moving a frame's window does not move its contents, which are its siblings, so each
            // of them is placed again.
            cascade(control, &ControlWindows::place);
            break;
        case Property::Visible:
            cascade(control, &ControlWindows::applyVisible);
            break;
        case Property::Enabled:
            cascade(control, &ControlWindows::applyEnabled);
            break;
        case Property::ToolTip:
            tips_.set(native.window, widen(control.toolTipText()));
            break;
        case Property::Value:
            applyValue(native);
            break;
        case Property::Selection:
            applySelection(native);
            break;
        case Property::ForeColor:
        case Property::BackColor:
            // The window stores no colours of its own; a repaint is enough, as colors() works them
            // out from the model.
            InvalidateRect(native.window, nullptr, TRUE);
            break;
        case Property::Font:
            applyFont(native);
            break;
        case Property::MousePointer:
            break;  // asked for at every WM_SETCURSOR
        case Property::Items:
            applyItems(native);
            break;
        case Property::Picture:
            applyPicture(native);
            break;
        // The end points decide the window's rectangle as well as what is drawn in it, so the
        // window is placed anew.
        case Property::Line:
            place(native);
            break;
    }
}

// Applies a step to the control and to everything inside it: for a frame with two option buttons,
// three calls. For a control that contains nothing it is a single call.
void ControlWindows::cascade(forms::Control& control,
                             void (ControlWindows::*apply)(const NativeControl&)) {
    for (const NativeControl& native : controls_) {
        if (native.control == &control || holds(control, *native.control)) (this->*apply)(native);
    }
}

// Null for a window not in the list, such as the inner edit field of a combo box.
NativeControl* ControlWindows::find(HWND window) {
    for (NativeControl& native : controls_) {
        if (native.window == window) return &native;
    }
    return nullptr;
}

NativeControl* ControlWindows::find(const forms::Control& control) {
    for (NativeControl& native : controls_) {
        if (native.control == &control) return &native;
    }
    return nullptr;
}

NativeControl* ControlWindows::findId(int id) {
    for (NativeControl& native : controls_) {
        if (native.id == id) return &native;
    }
    return nullptr;
}

// Searches in the order the windows were made, which is tab order within one createMissing call.
// Null when no control can take the focus now.
HWND ControlWindows::firstFocusable() const {
    for (const NativeControl& native : controls_) {
        const forms::Control& control = *native.control;
        if (takesFocus(control.kind()) && shownInModel(control) && enabledInModel(control)) {
            return native.window;
        }
    }
    return nullptr;
}

// The button Enter should press: a command button that has the focus goes before the one marked as
// default in the design. 0 when there is neither.
int ControlWindows::defaultButtonId() const {
    const HWND focus = GetFocus();
    for (const NativeControl& native : controls_) {
        if (native.window == focus && native.control->kind() == forms::ControlKind::CommandButton) {
            return native.id;
        }
    }
    for (const NativeControl& native : controls_) {
        if (native.control->kind() == forms::ControlKind::CommandButton &&
            static_cast<const forms::CommandButton&>(*native.control).isDefault()) {
            return native.id;
        }
    }
    return 0;
}

// Sets up the device context and returns the background brush. Null when the window is not in the
// list or its control has no colours of its own.
HBRUSH ControlWindows::colors(HWND window, HDC dc) {
    const NativeControl* native = find(window);
    if (!native) return nullptr;
    const forms::Control& control = *native->control;
    if (!control.foreColor() && !control.backColor()) return nullptr;
    const bool field = control.kind() == forms::ControlKind::TextBox ||
                       control.kind() == forms::ControlKind::ListBox ||
                       control.kind() == forms::ControlKind::ComboBox;
    const COLORREF formBack =
        form_.backColor() ? colorRef(*form_.backColor()) : GetSysColor(COLOR_BTNFACE);
    // With only one colour set, the other needs a fitting default: fields take the system's window
    // colours, the rest the button text colour and the form's background. A label with just a red
    // text colour thus blends into the form.
    const COLORREF text = control.foreColor()
                              ? colorRef(*control.foreColor())
                              : GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
    const COLORREF back = control.backColor() ? colorRef(*control.backColor())
                                              : (field ? GetSysColor(COLOR_WINDOW) : formBack);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SetBkMode(dc, OPAQUE);
    return gdi_.brush(back);
}

void ControlWindows::readSelection(NativeControl& native) {
    if (native.control->kind() != forms::ControlKind::TextBox) return;
    DWORD start = 0;
    DWORD end = 0;
    // The positions come back through the pointers because the message's return value holds only
    // 16 bits for each.
    SendMessageW(native.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const std::wstring text = windowText(native.window);
    // The window counts UTF-16 units and the model counts characters; the two differ after a
    // character stored as a surrogate pair. The length is taken after converting both ends, so it
    // is in characters too.
    const int first = characterIndex(text, static_cast<int>(start));
    const int last = characterIndex(text, static_cast<int>(end));
    static_cast<forms::TextBox&>(*native.control).userSelect(first, last - first);
}

// The control's window rectangle in the parent's client pixels, with its containers' offsets added
// before the conversion, so that rounding errors do not add up over nested frames.
RECT ControlWindows::pixelRect(const forms::Control& control) const {
    const double tppX = runtime_.twipsPerPixelX();
    const double tppY = runtime_.twipsPerPixelY();
    const POINT origin = containerOrigin(control);
    if (control.kind() == forms::ControlKind::Line) {
        const auto& line = static_cast<const forms::Line&>(control);
        const int x1 = forms::twipsToPixels(origin.x + line.from().x, tppX);
        const int y1 = forms::twipsToPixels(origin.y + line.from().y, tppY);
        const int x2 = forms::twipsToPixels(origin.x + line.to().x, tppX);
        const int y2 = forms::twipsToPixels(origin.y + line.to().y, tppY);
        // The rectangle is widened by the line's thickness, so even a level line gets a window
        // with some height. At 15 twips per pixel, a line from (150, 300) to (1500, 300) with
        // width 3 runs from (10, 20) to (100, 20) and gets left 9, top 19, right 102, bottom 22.
        const int width = std::max(1, line.borderWidth());
        const int half = width / 2;
        return RECT{std::min(x1, x2) - half, std::min(y1, y2) - half,
                    std::max(x1, x2) - half + width, std::max(y1, y2) - half + width};
    }
    const forms::TwipsRect& g = control.geometry();
    // Position and size are converted separately, so controls of equal size in twips are equal in
    // pixels wherever they stand.
    const int left = forms::twipsToPixels(origin.x + g.left, tppX);
    const int top = forms::twipsToPixels(origin.y + g.top, tppY);
    int height = forms::twipsToPixels(g.height, tppY);
    // Without the extra height the list would have no room to open: 315 twips at 15 per pixel give
    // 21 + 160 = 181 pixels. The closed field does not grow by this.
    if (control.kind() == forms::ControlKind::ComboBox) height += kComboListPixels;
    return RECT{left, top, left + forms::twipsToPixels(g.width, tppX), top + height};
}

void ControlWindows::place(const NativeControl& native) {
    const RECT rect = pixelRect(*native.control);
    SetWindowPos(native.window, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Both follow the new rectangle: a line's ends are stored relative to its window, and a text
    // may fit at another size in the changed box.
    applyLine(native);
    applyFont(native);
}

void ControlWindows::applyVisible(const NativeControl& native) {
    // SW_SHOWNA shows the window without activating it, so a change in the model does not pull the
    // focus away.
    ShowWindow(native.window, shownInModel(*native.control) ? SW_SHOWNA : SW_HIDE);
}

void ControlWindows::applyEnabled(const NativeControl& native) {
    EnableWindow(native.window, enabledInModel(*native.control) ? TRUE : FALSE);
}

// Chooses the font anew and sets it only where needed; an unchanged handle on other kinds than
// text boxes causes no repaint. To be called after any change of text, size or neighbours.
void ControlWindows::applyFont(const NativeControl& native) {
    const HFONT font = fittedFont(native);
    // Fitting a text box tries its fonts on the window itself; the one kept is drawn now.
    if (native.control->kind() == forms::ControlKind::TextBox ||
        reinterpret_cast<HFONT>(SendMessageW(native.window, WM_GETFONT, 0, 0)) != font) {
        SendMessageW(native.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

HFONT ControlWindows::fittedFont(const NativeControl& native) {
    const forms::Font& font = native.control->font() ? *native.control->font() : kDefaultFont;
    // Text takes the scale of the boxes: points at the pixels per inch the twips convert at.
    const double pixelsPerInch = 1440.0 / runtime_.twipsPerPixelY();
    // At 15 twips per pixel there are 96 pixels to the inch, so 9 points become 12 pixels. The
    // lower limit is then 12 * 60 / 100 = 7; heights 12 down to 8 are tested in turn and the first
    // that fits is taken.
    const int design = std::max(1, static_cast<int>(std::lround(font.points * pixelsPerInch / 72)));
    const int smallest = std::max(1, design * kSmallestFontPercent / 100);
    for (int height = design; height > smallest; --height) {
        const HFONT candidate = gdi_.font(font, height);
        if (textFits(native.window, *native.control, candidate)) return candidate;
    }
    // The smallest height is used without a test, so a very long text may still be cut off.
    return gdi_.font(font, smallest);
}

// Shows the control's caption, which is the edited text for text and combo boxes and the selected
// item for a list box.
void ControlWindows::applyText(const NativeControl& native) {
    const forms::Control& control = *native.control;
    const std::wstring text = widen(control.caption());
    switch (control.kind()) {
        case forms::ControlKind::Image:
        case forms::ControlKind::Line:
            return;
        case forms::ControlKind::ListBox: {
            // Starting at -1 searches the whole list from the top and ignores case; of several
            // equal items the first is selected. When none matches, the -1 passed on clears the
            // selection.
            const LRESULT found =
                SendMessageW(native.window, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(text.c_str()));
            SendMessageW(native.window, LB_SETCURSEL,
                         found == LB_ERR ? static_cast<WPARAM>(-1) : found, 0);
            return;
        }
        default:
            // The echo of the user's own typing leaves caret and selection alone.
            if (windowText(native.window) != text) {
                SetWindowTextW(native.window, text.c_str());
                // The new text may need a smaller font than the old one, or allow a larger.
                applyFont(native);
            }
    }
}

void ControlWindows::applyValue(const NativeControl& native) {
    const forms::Control& control = *native.control;
    // Stays -1 for kinds without a check state, which then get no message.
    int state = -1;
    if (control.kind() == forms::ControlKind::CheckBox) {
        static_assert(BST_UNCHECKED == 0 && BST_CHECKED == 1 && BST_INDETERMINATE == 2);
        // The model's value goes to the window unchanged, which the assertion above allows by
        // tying 0, 1 and 2 to the button states.
        state = static_cast<const forms::CheckBox&>(control).value();
    } else if (control.kind() == forms::ControlKind::OptionButton) {
        state =
            static_cast<const forms::OptionButton&>(control).value() ? BST_CHECKED : BST_UNCHECKED;
    }
    if (state >= 0) SendMessageW(native.window, BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

// The reverse of readSelection: character positions from the model become UTF-16 offsets in the
// window's text. The window must therefore hold the model's text already.
void ControlWindows::applySelection(const NativeControl& native) {
    if (native.control->kind() != forms::ControlKind::TextBox) return;
    const auto& box = static_cast<const forms::TextBox&>(*native.control);
    const std::wstring text = windowText(native.window);
    const int start = utf16Offset(text, box.selStart());
    // The end is converted on its own; adding the length to the converted start would fall short
    // when the selection holds surrogate pairs.
    const int end = utf16Offset(text, box.selStart() + box.selLength());
    SendMessageW(native.window, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    // EM_SETSEL alone does not scroll, so the selection could lie out of view.
    SendMessageW(native.window, EM_SCROLLCARET, 0, 0);
}

void ControlWindows::applyItems(const NativeControl& native) {
    const forms::ControlKind kind = native.control->kind();
    if (kind != forms::ControlKind::ListBox && kind != forms::ControlKind::ComboBox) return;
    const auto& list = static_cast<const forms::ListBox&>(*native.control);
    const bool combo = kind == forms::ControlKind::ComboBox;
    // The list is rebuilt from scratch, which also clears the selection and a combo box's edit
    // field; applyText at the end restores them from the model.
    SendMessageW(native.window, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < list.listCount(); ++i) {
        const std::wstring item = widen(list.list(i));
        SendMessageW(native.window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(item.c_str()));
    }
    applyText(native);
}

void ControlWindows::applyPicture(const NativeControl& native) {
    if (native.control->kind() != forms::ControlKind::Image) return;
    const auto& image = static_cast<const forms::Image&>(*native.control);
    // The static window uses the icon without taking ownership, so the handle must stay valid for
    // as long as it is shown.
    SendMessageW(native.window, STM_SETICON, static_cast<WPARAM>(image.picture()), 0);
}

// Gives the line's window its end points in its own coordinates. They use the same conversion as
// pixelRect, so they always match the rectangle the window was placed at.
void ControlWindows::applyLine(const NativeControl& native) {
    if (native.control->kind() != forms::ControlKind::Line) return;
    const auto& line = static_cast<const forms::Line&>(*native.control);
    const double tppX = runtime_.twipsPerPixelX();
    const double tppY = runtime_.twipsPerPixelY();
    const POINT origin = containerOrigin(line);
    const RECT rect = pixelRect(line);
    LineLook look;
    // In pixelRect's example the window starts at (9, 19), so the ends become (1, 1) and (91, 1),
    // the middle row of the three.
    look.from = POINT{forms::twipsToPixels(origin.x + line.from().x, tppX) - rect.left,
                      forms::twipsToPixels(origin.y + line.from().y, tppY) - rect.top};
    look.to = POINT{forms::twipsToPixels(origin.x + line.to().x, tppX) - rect.left,
                    forms::twipsToPixels(origin.y + line.to().y, tppY) - rect.top};
    // The same lower limit of 1 as in pixelRect, so that the drawn line and its window agree in
    // thickness.
    look.width = std::max(1, line.borderWidth());
    look.color = line.borderColor() ? colorRef(*line.borderColor()) : GetSysColor(COLOR_WINDOWTEXT);
    setLineLook(native.window, look);
}

}  // namespace win32
