/*
 * Keeps the model of a control and passes it both ways. Each setter stores its value first and
 * then notifies the form's peer, which reads the new state from the control. While the form has no
 * peer the value is only stored. Native input arrives through the user methods, which run the
 * handlers through the form so that an escaping exception is reported there.
 */
#include "forms/control.h"

#include "forms/form.h"

namespace forms {

Control::Control(Form& form, ControlKind kind, std::string name, int index, Control* container)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index), container_(container) {}

void Control::changed(Property property) {
    if (FormPeer* peer = form_.peer()) peer->controlChanged(*this, property);
}

void Control::raise(const std::function<void()>& handler) { form_.raise(handler); }

void Control::setGeometry(const TwipsRect& rect) {
    geometry_ = rect;
    changed(Property::Geometry);
}

void Control::setCaption(const std::string& caption) {
    caption_ = caption;
    changed(Property::Caption);
}

void Control::setVisible(bool visible) {
    visible_ = visible;
    changed(Property::Visible);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed(Property::Enabled);
}

void Control::setToolTipText(const std::string& text) {
    toolTip_ = text;
    changed(Property::ToolTip);
}

void Control::setForeColor(Color color) {
    foreColor_ = color;
    changed(Property::ForeColor);
}

void Control::setBackColor(Color color) {
    backColor_ = color;
    changed(Property::BackColor);
}

void Control::setFont(const Font& font) {
    font_ = font;
    changed(Property::Font);
}

void Control::setMousePointer(MousePointer pointer) {
    mousePointer_ = pointer;
    changed(Property::MousePointer);
}

// A disabled control raises nothing, even if the peer still reports the click.
void Control::userClick() {
    if (enabled_) raise(onClick);
}

void Control::userDblClick() {
    if (enabled_) raise(onDblClick);
}

void Control::userLostFocus() { raise(onLostFocus); }

void Control::userDropFiles(const std::vector<std::string>& files) {
    // The empty handler is tested here because the lambda below is never empty, so the check in
    // Form::raise would not catch it.
    if (!acceptsDrops_ || !onFilesDropped) return;
    raise([&] { onFilesDropped(files); });
}

}  // namespace forms
