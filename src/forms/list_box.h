// A list box or combo box: entries in order and a current text.
#pragma once

#include <vector>

#include "forms/control.h"

namespace forms {

// Serves both kinds, told apart only by kind(), which the combo argument fixes at construction.
// The current text is the caption, so setText reports Property::Caption and does not check the
// text against the entries.
class ListBox : public Control {
public:
    ListBox(Form& form, std::string name, Control* container = nullptr, int index = -1,
            bool combo = false)
        : Control(form, combo ? ControlKind::ComboBox : ControlKind::ListBox, std::move(name), index,
                  container) {}

    int listCount() const { return static_cast<int>(items_.size()); }
    // An index out of range throws; a negative one becomes a huge unsigned number and throws too.
    const std::string& list(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    void clear();
    void addItem(const std::string& item);

    const std::string& text() const { return caption(); }
    void setText(const std::string& text) { setCaption(text); }

private:
    std::vector<std::string> items_;
};

}  // namespace forms
