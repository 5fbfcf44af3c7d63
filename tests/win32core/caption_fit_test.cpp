// Captions fitted into boxes laid out for another face: what the controls really paint is
// compared with the same text painted without limits.
#include <windows.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "forms/form.h"
#include "forms/label.h"
#include "forms/text_box.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_runtime.h"

namespace {

// Takes away the quit message that closing the last form leaves, so that the next case does not
// find it. Each case declares it first, which makes it run last, after the form and the runtime
// are gone.
struct QuitDrained {
    ~QuitDrained() {
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

// A control's window has the id 100 plus the control's place in the form's list, so the third
// control is found under 102. A control of another form gives null.
HWND windowOf(const forms::Form& form, const forms::Control& control) {
    for (std::size_t i = 0; i < form.controls().size(); ++i) {
        if (form.controls()[i].get() == &control) {
            return GetDlgItem(reinterpret_cast<HWND>(form.hWnd()), 100 + static_cast<int>(i));
        }
    }
    return nullptr;
}

// Pixels of the window's client area darker than the face of a form as the window paints it, in the rows above
// rowLimit.
int inkOf(HWND window, int rowLimit = 1 << 30) {
    RECT client{};
    GetClientRect(window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    // A negative height makes the bitmap top-down: row 0 is the top row, which the row limit
    // relies on.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so a pixel can be found at y * width + x.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The control paints itself into the memory bitmap, so windows lying over it on the screen do
    // not matter. The background is erased as well, because the bitmap starts out black and would
    // otherwise count as ink.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                 PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may still hold drawing calls back; they must be finished before the bits are read
    // directly.
    GdiFlush();
    int ink = 0;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < std::min<int>(client.bottom, rowLimit); ++y) {
        for (int x = 0; x < client.right; ++x) {
            const std::uint32_t p = pixels[y * client.right + x];
            // A weighted brightness from 0 to 255, with red, green and blue counted 3, 6 and 1. A
            // grey of 240 in each channel gives 240 and is background; a grey of 128 gives 128,
            // below 160, and is ink.
            const int luma = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            ink += luma < 160;
        }
    }
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return ink;
}

// The same static control, text and font with room enough below it for any wrapping.
int unlimitedInkOf(HWND label) {
    // The width stays the same so that lines break at the same places; the height alone grows,
    // eightfold.
    RECT client{};
    GetClientRect(label, &client);
    // The alignment and wrapping bits are kept. The border is dropped because it would narrow the
    // text area, and the copy is never shown on the form.
    const LONG style = GetWindowLongW(label, GWL_STYLE) & ~WS_VISIBLE & ~WS_BORDER;
    const std::wstring text = [&] {
        // The reported length leaves out the NUL, which GetWindowTextW also writes, hence the
        // extra place; the resize then cuts the string to what was really copied.
        std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
        t.resize(static_cast<std::size_t>(GetWindowTextW(label, t.data(), static_cast<int>(t.size()))));
        return t;
    }();
    HWND free = CreateWindowExW(0, L"STATIC", text.c_str(), style, 0, 0, client.right,
                                client.bottom * 8, GetParent(label), nullptr, nullptr, nullptr);
    // The copy uses the font the label has now, even if it was made smaller to fit. The comparison
    // therefore shows clipping, not a change of size. The font still belongs to the label.
    SendMessageW(free, WM_SETFONT, SendMessageW(label, WM_GETFONT, 0, 0), FALSE);
    const int ink = inkOf(free);
    DestroyWindow(free);
    return ink;
}

// The height is negative when it measures characters instead of cells, so the sign is dropped.
int fontHeight(HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font),
               &font);
    return std::abs(font.lfHeight);
}

// The box is left, top, width and height in twips.
struct LabelCase {
    const char* caption;
    forms::TwipsRect box;
};

// Boxes of the program's own forms, measured for a face whose lines are as high as its
// characters; the face drawn here has taller lines.
const LabelCase kLabels[] = {
    {"程序纯个人创作,若发现Bug 或有建议欢迎联系与交流！", {210, 300, 1095, 735}},
    {"ms", {1500, 300, 195, 255}},
    {"已保存到:Vorlik_Cap_1.bmp", {60, 1200, 3735, 195}},
    {"F9:手动选取屏幕范围并保存", {60, 1500, 2595, 195}},
};

// Carries the labels to be fitted, an overlapping pair, a label whose caption changes, and a
// locked field. The form owns the controls; the pointers here are valid as long as it lives.
struct FitForm : forms::Form {
    explicit FitForm(forms::Runtime& runtime) : forms::Form(runtime, "FitForm") {
        setCaption("fit");
        setBorderStyle(forms::BorderStyle::FixedSingle);
        setClientSize(4680, 3330);
        for (const LabelCase& c : kLabels) {
            auto& label = add<forms::Label>("Label", nullptr, static_cast<int>(labels.size()));
            label.setGeometry(c.box);
            label.setCaption(c.caption);
            labels.push_back(&label);
        }
        // Two labels laid out overlapping by 45 twips, as the About box's name and version.
        upper = &add<forms::Label>("Upper");
        // This box ends at 1800 + 225 = 2025, while the lower one begins at 1980.
        upper->setGeometry({2730, 1800, 1875, 225});
        upper->setCaption("grab");
        lower = &add<forms::Label>("Lower");
        lower->setGeometry({2730, 1980, 1875, 225});
        lower->setCaption("Ver: 1.0.15");
        status = &add<forms::Label>("Status");
        status->setGeometry({60, 2250, 3735, 300});
        mail = &add<forms::TextBox>("Mail");
        mail->setGeometry({1890, 2686, 1365, 225});
        mail->setLocked(true);
        // Without a border the field looks like a label, so text scrolled out of sight would have
        // no visible hint.
        mail->setBorder(false);
        mail->setFont({"MS Sans Serif", 8.25, false, false, 0});
        mail->setText("grab@example.org");
    }
    std::vector<forms::Label*> labels;
    forms::Label* upper;
    forms::Label* lower;
    forms::Label* status;
    forms::TextBox* mail;
};

}  // namespace

WIN32_TEST(CaptionFit, LabelsShowTheirWholeText) {
    QuitDrained drained;
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    FitForm form(runtime);
    form.show();
    for (forms::Label* label : form.labels) {
        const HWND window = windowOf(form, *label);
        const int ink = inkOf(window);
        // Guards the comparison below, which two blank pictures would also pass.
        EXPECT_TRUE(ink > 0);
        EXPECT_EQ(ink, unlimitedInkOf(window));
    }
    // The upper label's text ends where the lower box begins.
    RECT upper{};
    RECT lower{};
    GetWindowRect(windowOf(form, *form.upper), &upper);
    GetWindowRect(windowOf(form, *form.lower), &lower);
    const HWND upperWindow = windowOf(form, *form.upper);
    // Counts just the rows above the lower label. At 15 twips per pixel that is (1980 - 1800) / 15
    // = 12 rows, and they must already hold all the ink of the text.
    EXPECT_EQ(inkOf(upperWindow, lower.top - upper.top), unlimitedInkOf(upperWindow));
}

WIN32_TEST(CaptionFit, ATextThatFitsKeepsTheDesignSizeAndGetsItBack) {
    QuitDrained drained;
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    FitForm form(runtime);
    form.show();
    // 9 points at the pixels per inch the layout converts at.
    const int design = static_cast<int>(std::lround(9.0 * 1440.0 / runtime.twipsPerPixelY() / 72));
    forms::Label& status = *form.status;
    const HWND window = windowOf(form, status);
    // Sixty wide letters without a space cannot fit at the design size.
    status.setCaption("已保存到:" + std::string(60, 'W') + ".bmp");
    EXPECT_TRUE(fontHeight(window) < design);
    // The short text must bring back the full size, so fitting has to start from the design font
    // each time and not from the last reduced one.
    status.setCaption("F9");
    EXPECT_EQ(fontHeight(window), design);
}

WIN32_TEST(CaptionFit, AFixedFieldShowsItsWholeTextUnscrolled) {
    QuitDrained drained;
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    FitForm form(runtime);
    form.show();
    form.mail->setSelStart(0);
    // Selects the whole text of 16 characters, since moving the selection can scroll an edit field
    // sideways.
    form.mail->setSelLength(16);
    const HWND field = windowOf(form, *form.mail);
    RECT client{};
    GetClientRect(field, &client);
    // The position is packed with x in the low word. It is signed, because a character scrolled
    // off to the left has a negative x.
    const LRESULT first = SendMessageW(field, EM_POSFROMCHAR, 0, 0);
    const LRESULT last = SendMessageW(field, EM_POSFROMCHAR, 15, 0);
    EXPECT_TRUE(static_cast<short>(LOWORD(first)) >= 0);
    SIZE m{};
    HDC dc = GetDC(field);
    // A fresh device context has the system font, so the field's own font is selected for
    // measuring and taken out again before the release.
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, L"g", 1, &m);
    SelectObject(dc, previous);
    ReleaseDC(field, dc);
    // The position is the left edge of the last character, a "g", so its width is added to get
    // where the text ends.
    EXPECT_TRUE(static_cast<short>(LOWORD(last)) + m.cx <= client.right);
}
