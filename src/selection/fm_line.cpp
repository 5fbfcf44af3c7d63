/*
 * Sets up the window entirely in its constructor, through form properties, starting with a client
 * area of 15 by 15.
 */
#include "selection/fm_line.h"

namespace selection {

FmLine::FmLine(forms::Runtime& runtime) : forms::Form(runtime, "FmLine") {
    setBorderStyle(forms::BorderStyle::None);
    setControlBox(false);
    setShowInTaskbar(false);
    setTakesFocus(false);
    setBackColor(forms::Color::stored(0x000000FF));
    setStartUpPosition(forms::StartUpPosition::WindowsDefault);
    setClientSize(15, 15);
}

}  // namespace selection
