// What the hotkeys and the region selection use of the main window.
#pragma once

#include <string>

namespace forms {
class Form;
class Label;
class Timer;
}  // namespace forms
namespace capture {
class CaptureEngine;
}

namespace selection {

class MainWindow {
public:
    virtual ~MainWindow() = default;

    virtual forms::Form& form() = 0;
    virtual forms::Label& statusLine() = 0;      // Lab
    virtual forms::Timer& repeatTimer() = 0;     // Ti
    virtual std::string saveFolder() const = 0;  // the text of P
    virtual std::string viewerPath() const = 0;  // the tooltip of ChOp; empty for none
    virtual capture::CaptureEngine& engine() = 0;
};

}  // namespace selection
