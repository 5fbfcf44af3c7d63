// A form: a window of the program with its controls in creation order and its lifecycle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_peer.h"
#include "forms/runtime.h"

namespace forms {

enum class BorderStyle { None = 0, FixedSingle = 1, Sizable = 2, FixedDialog = 3, FixedToolWindow = 4 };
enum class StartUpPosition { Manual = 0, CenterOwner = 1, CenterScreen = 2, WindowsDefault = 3 };

class Form {
public:
    Form(Runtime& runtime, std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Runtime& runtime() const { return runtime_; }
    const std::string& name() const { return name_; }

    // Creates a control; the form keeps them in creation order.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *control;
        controls_.push_back(std::move(control));
        return ref;
    }
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& caption);
    // Position of the window and size of its client area, in twips. A borderless form's
    // client area is the whole window.
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void setLeft(int twips);
    void setTop(int twips);
    void setWidth(int twips);
    void setHeight(int twips);
    void setClientSize(int widthTwips, int heightTwips);

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style) { borderStyle_ = style; }
    bool controlBox() const { return controlBox_; }
    void setControlBox(bool box) { controlBox_ = box; }
    bool minButton() const { return minButton_; }
    void setMinButton(bool button) { minButton_ = button; }
    bool maxButton() const { return maxButton_; }
    void setMaxButton(bool button) { maxButton_ = button; }
    bool showInTaskbar() const { return showInTaskbar_; }
    void setShowInTaskbar(bool show) { showInTaskbar_ = show; }
    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool preview) { keyPreview_ = preview; }
    // A form that never takes the focus when shown (the outline's edges).
    bool takesFocus() const { return takesFocus_; }
    void setTakesFocus(bool takes) { takesFocus_ = takes; }
    StartUpPosition startUpPosition() const { return startUpPosition_; }
    void setStartUpPosition(StartUpPosition position) { startUpPosition_ = position; }
    const std::optional<Color>& backColor() const { return backColor_; }
    void setBackColor(Color color) { backColor_ = color; }
    NativeHandle icon() const { return icon_; }
    void setIcon(NativeHandle icon);

    bool loaded() const { return peer_ != nullptr; }
    bool visible() const { return visible_; }
    bool modal() const { return modal_; }
    NativeHandle hWnd() const { return peer_ ? peer_->handle() : 0; }
    FormPeer* peer() const { return peer_.get(); }

    // Creates the native window (once) and raises Load.
    void load();
    // Raises Unload and destroys the native window; the form can be loaded again.
    void unload();
    void show();
    // Shows the form modally over owner; returns when it is hidden or unloaded.
    void showModal(Form& owner);
    void hide();
    void setTopMost(bool topMost);

    std::function<void()> onLoad;
    std::function<void()> onUnload;
    std::function<void(int keyCode, int shift)> onKeyUp;

    // Native input, reported by the peer.
    void userClose() { unload(); }
    void userKeyUp(int keyCode, int shift);
    // Runs an event handler; a failure that escapes it ends that handler only.
    void raise(const std::function<void()>& handler);

private:
    void changed(FormProperty property);

    Runtime& runtime_;
    std::string name_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::unique_ptr<FormPeer> peer_;
    // A peer unloaded while its modal loop runs lives until that loop returns.
    std::unique_ptr<FormPeer> retiredPeer_;
    int modalDepth_ = 0;
    std::string caption_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    BorderStyle borderStyle_ = BorderStyle::Sizable;
    bool controlBox_ = true;
    bool minButton_ = true;
    bool maxButton_ = true;
    bool showInTaskbar_ = true;
    bool keyPreview_ = false;
    bool takesFocus_ = true;
    StartUpPosition startUpPosition_ = StartUpPosition::WindowsDefault;
    std::optional<Color> backColor_;
    NativeHandle icon_ = 0;
    bool visible_ = false;
    bool modal_ = false;
    bool loading_ = false;
};

// Whole pixels for a length in twips at the given twips per pixel, rounded to nearest.
int twipsToPixels(int twips, double twipsPerPixel);

}  // namespace forms
