// The native child windows of one form's controls: made in tab order, placed from twips,
// and kept a mirror of the model's properties.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/form.h"
#include "platform/win32/gdi_cache.h"
#include "platform/win32/tooltips.h"

namespace win32 {

class Win32Runtime;

std::wstring windowText(HWND window);

struct NativeControl {
    forms::Control* control = nullptr;
    HWND window = nullptr;
    int id = 0;
};

class ControlWindows {
  public:
    // onCreated runs for every new window, to hook its input.
    ControlWindows(Win32Runtime& runtime, forms::Form& form, HWND parent, GdiCache& gdi,
                   Tooltips& tips, std::function<void(NativeControl&)> onCreated);

    // Makes the windows of all controls that have none yet, in tab order.
    void createMissing();
    void mirror(forms::Control& control, forms::Property property);
    // True while a change of the model is being copied into a window: notifications the
    // window sends meanwhile are echoes, not input.
    bool mirroring() const { return mirroring_ > 0; }

    NativeControl* find(HWND window);
    NativeControl* find(const forms::Control& control);
    NativeControl* findId(int id);
    // The first control in tab order that can take the focus now, or nullptr.
    HWND firstFocusable() const;
    // Default button id for Enter: the focused command button, else the form's default one.
    int defaultButtonId() const;
    // The brush and text colours a control paints with; nullptr to leave it to the system.
    HBRUSH colors(HWND window, HDC dc);

    // The model's caret and selection copied back from a text box's window.
    static void readSelection(NativeControl& native);

  private:
    void create(forms::Control& control, bool startsGroup);
    void place(const NativeControl& native);
    void applyVisible(const NativeControl& native);
    void applyEnabled(const NativeControl& native);
    // The control's font at the largest size, down to a floor, at which its text fits.
    void applyFont(const NativeControl& native);
    HFONT fittedFont(const NativeControl& native);
    void applyText(const NativeControl& native);
    void applyValue(const NativeControl& native);
    void applySelection(const NativeControl& native);
    void applyItems(const NativeControl& native);
    void applyPicture(const NativeControl& native);
    void applyLine(const NativeControl& native);
    // Runs apply on the control and, for a frame, on every control it holds.
    void cascade(forms::Control& control, void (ControlWindows::*apply)(const NativeControl&));
    RECT pixelRect(const forms::Control& control) const;

    Win32Runtime& runtime_;
    forms::Form& form_;
    HWND parent_;
    GdiCache& gdi_;
    Tooltips& tips_;
    std::function<void(NativeControl&)> onCreated_;
    std::vector<NativeControl> controls_;
    int mirroring_ = 0;
};

}  // namespace win32
