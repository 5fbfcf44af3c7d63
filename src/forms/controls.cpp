// Behaviour of the control kinds whose setters do more than store and mirror.
#include <algorithm>
#include <cctype>

#include "forms/check_box.h"
#include "forms/failure.h"
#include "forms/form.h"
#include "forms/image.h"
#include "forms/line.h"
#include "forms/list_box.h"
#include "forms/numeric.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "forms/utf8.h"

namespace forms {

void TextBox::setSelStart(int start) {
    // A negative start fails, but one past the end is pulled back to the end.
    if (start < 0) throw Failure("SelStart below 0");
    selStart_ = std::min(start, textLength());
    // The length shrinks to what is left after the new start: with 10 characters and 5 selected,
    // moving the start to 8 leaves a length of 2.
    selLength_ = std::min(selLength_, textLength() - selStart_);
    changed(Property::Selection);
}

void TextBox::setSelLength(int length) {
    if (length < 0) throw Failure("SelLength below 0");
    selLength_ = std::min(length, textLength() - selStart_);
    changed(Property::Selection);
}

// The peer hears of the new text before the selection, which collapses to the beginning.
void TextBox::setText(const std::string& text) {
    setCaption(text);
    selStart_ = 0;
    selLength_ = 0;
    changed(Property::Selection);
}

int TextBox::textLength() const { return utf8Length(text()); }

void TextBox::setFocus() {
    if (!form().visible() || !visible() || !enabled()) {
        throw Failure("the control cannot take the focus: " + name());
    }
    if (FormPeer* peer = form().peer()) peer->focus(*this);
}

// Records what the user selected without calling changed(), since the peer that reports it already
// shows it.
void TextBox::userSelect(int start, int length) {
    selStart_ = start;
    selLength_ = length;
}

void CheckBox::setValue(int value) {
    if (value < 0 || value > 2) throw Failure("check box value out of range");
    // Setting the present value raises no Click, so a handler that sets the same value again does
    // not recurse.
    if (value == value_) return;
    value_ = value;
    changed(Property::Value);
    raise(onClick);
}

void CheckBox::setValueText(const std::string& text) {
    const auto number = wholeNumber(text);
    // The range is tested on the 64-bit number, before the cast: 4294967297 could otherwise narrow
    // to 1 and pass.
    if (!number || *number < 0 || *number > 2) throw Failure("not a check box value: " + text);
    setValue(static_cast<int>(*number));
}

// Click comes from setValue(), so the base method is not called as well; that would raise it
// twice.
void CheckBox::userClick() {
    if (enabled()) setValue(value_ == 0 ? 1 : 0);
}

void OptionButton::setValue(bool value) {
    // Clearing a button tells the peer only if it was set, and never raises Click.
    if (!value) {
        if (value_) {
            value_ = false;
            changed(Property::Value);
        }
        return;
    }
    // The others are cleared first, so the Click handler finds one button set in the group. A
    // group is the option buttons with the same container, nullptr being the form itself.
    for (const auto& other : form().controls()) {
        if (other.get() == this || other->kind() != ControlKind::OptionButton) continue;
        if (other->container() != container()) continue;
        static_cast<OptionButton&>(*other).setValue(false);
    }
    // Setting a button that is already set skips the peer but still raises Click.
    const bool wasSet = value_;
    value_ = true;
    if (!wasSet) changed(Property::Value);
    raise(onClick);
}

void OptionButton::setValueText(const std::string& text) {
    // The cast to unsigned char below matters because tolower is undefined for negative char
    // values, which bytes of non-ASCII text can be.
    std::string lower = trimBlanks(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true") return setValue(true);
    if (lower == "false") return setValue(false);
    if (!isNumeric(text)) throw Failure("not an option value: " + text);
    setValue(numericValue(text) != 0.0);
}

void OptionButton::userClick() {
    if (enabled()) setValue(true);
}

void Image::setPicture(NativeHandle icon) {
    picture_ = icon;
    changed(Property::Picture);
}

void Line::setEnds(Point from, Point to) {
    from_ = from;
    to_ = to;
    changed(Property::Line);
}

void Line::setBorderWidth(int width) {
    borderWidth_ = width;
    changed(Property::Line);
}

void Line::setBorderColor(Color color) {
    borderColor_ = color;
    changed(Property::Line);
}

// Only the entries go; the current text is held in the caption and stays.
void ListBox::clear() {
    items_.clear();
    changed(Property::Items);
}

void ListBox::addItem(const std::string& item) {
    items_.push_back(item);
    changed(Property::Items);
}

}  // namespace forms
