#include "platform/win32/caption_fit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "forms/text_box.h"
#include "platform/win32/control_windows.h"

namespace win32 {

namespace {

using forms::ControlKind;

int widthOf(const RECT& r) { return r.right - r.left; }
int heightOf(const RECT& r) { return r.bottom - r.top; }

// Where the window draws its text, how it breaks it, and what the text must not run into:
// the form's edges and the boxes laid out below it that overlap it, whichever of them
// paints last. All in the window's client coordinates.
struct TextRoom {
    RECT area;
    UINT format;
    RECT form;
    std::vector<RECT> below;
};

bool isGroupBox(HWND window) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    return lstrcmpiW(className, L"BUTTON") == 0 &&
           (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

RECT inClient(HWND window, HWND from, RECT rect) {
    MapWindowPoints(from, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TextRoom roomOf(HWND window, RECT area, UINT format) {
    TextRoom room{area, format, {}, {}};
    const HWND parent = GetParent(window);
    RECT form{};
    GetClientRect(parent, &form);
    room.form = inClient(window, parent, form);
    RECT own{};
    GetClientRect(window, &own);
    for (HWND other = GetWindow(parent, GW_CHILD); other; other = GetWindow(other, GW_HWNDNEXT)) {
        // The style, not IsWindowVisible: a form is fitted before it is first shown. Group
        // boxes paint only their edge.
        if (other == window || !(GetWindowLongW(other, GWL_STYLE) & WS_VISIBLE) ||
            isGroupBox(other)) {
            continue;
        }
        RECT box{};
        GetWindowRect(other, &box);
        box = inClient(window, nullptr, box);
        if (box.top > own.top && box.top < own.bottom) room.below.push_back(box);
    }
    return room;
}

bool drawnWithin(HDC dc, const std::wstring& text, const TextRoom& room) {
    if (text.empty()) return true;
    RECT needed{0, 0, widthOf(room.area), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, room.format | DT_CALCRECT);
    const int width = widthOf(needed);
    const int height = heightOf(needed);
    if (width > widthOf(room.area) || height > heightOf(room.area)) return false;
    // The columns the text takes; only boxes below those columns are in its way.
    LONG left = room.area.left;
    if (room.format & DT_RIGHT) left = room.area.right - width;
    if (room.format & DT_CENTER) left = room.area.left + (widthOf(room.area) - width) / 2;
    const LONG right = left + width;
    LONG bottom = room.form.bottom;
    for (const RECT& box : room.below) {
        if (box.left < right && box.right > left) bottom = std::min(bottom, box.top);
    }
    const LONG top = (room.format & DT_VCENTER)
                         ? room.area.top + (heightOf(room.area) - height) / 2
                         : room.area.top;
    return right <= room.form.right && top + height <= bottom;
}

TextRoom labelRoom(HWND window, RECT client) {
    // Two rows are kept below the text: ink that ends on the box's last row looks cut, and
    // the box's height in pixels is rounded, so its last row may be one past the layout's.
    client.bottom -= 2;
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if ((style & SS_TYPEMASK) == SS_RIGHT) format |= DT_RIGHT;
    if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
    return roomOf(window, client, format);
}

TextRoom buttonRoom(HWND window, HDC dc, const forms::Control& control, RECT client) {
    UINT format = (GetWindowLongW(window, GWL_STYLE) & BS_MULTILINE) ? DT_WORDBREAK
                                                                      : DT_SINGLELINE;
    if (control.kind() == ControlKind::CommandButton) {
        // The raised edge and the default button's extra frame; the text stands centred.
        const int edge = GetSystemMetrics(SM_CXEDGE) + 1;
        InflateRect(&client, -edge, -edge);
        return roomOf(window, client, format | DT_CENTER | DT_VCENTER);
    }
    // The box or circle, scaled with the screen, then half a digit's width of space.
    const int box = MulDiv(12, GetDeviceCaps(dc, LOGPIXELSX), 96) + 1;
    SIZE digit{};
    GetTextExtentPoint32W(dc, L"0", 1, &digit);
    client.left += box + (digit.cx + 1) / 2;
    return roomOf(window, client, format | DT_VCENTER);
}

TextRoom textBoxRoom(HWND window, HFONT font, const forms::TextBox& box, RECT client) {
    // The margins follow the font, so the field is given the font first.
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const LRESULT margins = SendMessageW(window, EM_GETMARGINS, 0, 0);
    client.left += LOWORD(margins);
    // One pixel more for the caret at the end of the text.
    client.right -= HIWORD(margins) + 1;
    const UINT format = box.multiLine() ? DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS
                                        : DT_SINGLELINE;
    return roomOf(window, client, format | DT_NOPREFIX);
}

}  // namespace

bool textFits(HWND window, const forms::Control& control, HFONT font) {
    RECT client{};
    GetClientRect(window, &client);
    const std::wstring text = windowText(window);
    HDC dc = GetDC(window);
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    bool fits = true;
    switch (control.kind()) {
        case ControlKind::Label:
            fits = drawnWithin(dc, text, labelRoom(window, client));
            break;
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
        case ControlKind::CommandButton:
            fits = drawnWithin(dc, text, buttonRoom(window, dc, control, client));
            break;
        case ControlKind::Frame:
            // The caption stands in the top edge, a character's width in from each side.
            InflateRect(&client, -metrics.tmAveCharWidth, 0);
            fits = drawnWithin(dc, text, roomOf(window, client, DT_SINGLELINE));
            break;
        case ControlKind::TextBox: {
            const auto& box = static_cast<const forms::TextBox&>(control);
            // Any field shows a whole line; what the user types may scroll, but a fixed
            // text must show whole.
            fits = metrics.tmHeight <= heightOf(client) &&
                   (!box.locked() || drawnWithin(dc, text, textBoxRoom(window, font, box, client)));
            break;
        }
        default:
            break;
    }
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return fits;
}

}  // namespace win32
