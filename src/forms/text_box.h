// An editable text field. Setting Text from code raises no LostFocus.
#pragma once

#include "forms/control.h"

namespace forms {

class TextBox : public Control {
public:
    TextBox(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::TextBox, std::move(name), index, container) {}

    const std::string& text() const { return caption(); }
    // Like the classic text box, new text from code puts the caret at its start.
    void setText(const std::string& text);

    // Selection in characters (code points) of the text.
    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    void setSelStart(int start);
    void setSelLength(int length);
    // Length of the text in characters, as SelLength counts them.
    int textLength() const;

    // Moves the focus here; fails when the form is not shown or the box cannot take it.
    void setFocus();

    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool multiLine) { multiLine_ = multiLine; }
    bool border() const { return border_; }
    void setBorder(bool border) { border_ = border; }
    bool hideSelection() const { return hideSelection_; }
    void setHideSelection(bool hide) { hideSelection_ = hide; }

    // The user typed: the text changes, no event is raised.
    void userEdit(const std::string& text) { setCaption(text); }
    void userSelect(int start, int length);

private:
    int selStart_ = 0;
    int selLength_ = 0;
    bool locked_ = false;
    bool multiLine_ = false;
    bool border_ = true;
    bool hideSelection_ = true;
};

}  // namespace forms
