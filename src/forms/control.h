// The state and events every control shares; kinds add their own in their own files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/property.h"
#include "forms/types.h"

namespace forms {

class Form;

enum class ControlKind {
    Label,
    TextBox,
    CommandButton,
    CheckBox,
    OptionButton,
    Frame,
    Timer,
    Image,
    Line,
    ListBox,
    ComboBox,
};

class Control {
public:
    Control(Form& form, ControlKind kind, std::string name, int index, Control* container);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& form() const { return form_; }
    ControlKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // Index within a control array; -1 for a control that is not a member of one.
    int index() const { return index_; }
    bool isArrayMember() const { return index_ >= 0; }
    // The frame that holds the control, or nullptr for the form itself.
    Control* container() const { return container_; }

    const TwipsRect& geometry() const { return geometry_; }
    void setGeometry(const TwipsRect& rect);

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& caption);

    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::string& toolTipText() const { return toolTip_; }
    void setToolTipText(const std::string& text);
    const std::string& tag() const { return tag_; }
    void setTag(const std::string& tag) { tag_ = tag; }

    const std::optional<Color>& foreColor() const { return foreColor_; }
    void setForeColor(Color color);
    const std::optional<Color>& backColor() const { return backColor_; }
    void setBackColor(Color color);
    const std::optional<Font>& font() const { return font_; }
    void setFont(const Font& font);
    MousePointer mousePointer() const { return mousePointer_; }
    void setMousePointer(MousePointer pointer);

    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int index) { tabIndex_ = index; }
    // Whether files dropped on the control reach onFilesDropped (manual drop mode).
    bool acceptsDrops() const { return acceptsDrops_; }
    void setAcceptsDrops(bool accepts) { acceptsDrops_ = accepts; }

    // Event handlers, set by the form that owns the control.
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void()> onLostFocus;
    std::function<void(const std::vector<std::string>& files)> onFilesDropped;

    // Native input, reported by the peer.
    virtual void userClick();
    void userDblClick();
    void userLostFocus();
    void userDropFiles(const std::vector<std::string>& files);

protected:
    void changed(Property property);
    void raise(const std::function<void()>& handler);

private:
    Form& form_;
    ControlKind kind_;
    std::string name_;
    int index_;
    Control* container_;
    TwipsRect geometry_;
    std::string caption_;
    bool visible_ = true;
    bool enabled_ = true;
    std::string toolTip_;
    std::string tag_;
    std::optional<Color> foreColor_;
    std::optional<Color> backColor_;
    std::optional<Font> font_;
    MousePointer mousePointer_ = MousePointer::Default;
    int tabIndex_ = 0;
    bool acceptsDrops_ = false;
};

}  // namespace forms
