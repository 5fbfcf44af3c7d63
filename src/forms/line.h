// A straight line between two points of its container, in twips.
#pragma once

#include "forms/control.h"

namespace forms {

// The ends are kept apart from geometry(), which setEnds leaves alone. Ends, width and colour all
// report the same Property::Line, so a peer has to read them all again on each change.
class Line : public Control {
public:
    Line(Form& form, std::string name, Control* container = nullptr, int index = -1)
        : Control(form, ControlKind::Line, std::move(name), index, container) {}

    void setEnds(Point from, Point to);
    Point from() const { return from_; }
    Point to() const { return to_; }
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int width);
    const std::optional<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(Color color);

private:
    Point from_;
    Point to_;
    int borderWidth_ = 1;
    // Empty until a colour is set.
    std::optional<Color> borderColor_;
};

}  // namespace forms
