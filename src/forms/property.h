// Names of the properties whose changes a peer mirrors into native widgets.
#pragma once

namespace forms {

enum class Property {
    Caption,       // caption of a form or control, text of a text box
    Geometry,      // position and size in twips
    Visible,
    Enabled,
    ToolTip,
    Value,         // check box and option button state
    Selection,     // text box selection start and length
    ForeColor,
    BackColor,
    Font,
    MousePointer,
    Items,         // list and combo box entries
    Picture,       // image content, form icon
    Line,          // end points, width and colour of a line
};

}  // namespace forms
