// The platform's own About dialog, shown modally over a window of the program.
#pragma once

#include <string>

#include "forms/types.h"

namespace about {

class SystemAbout {
  public:
    virtual ~SystemAbout() = default;

    // Shows the dialog over owner with the application text, the extra line and the icon
    // (0 for none); returns when the user closes it. Fails (forms::Failure) when it cannot.
    virtual void show(forms::NativeHandle owner, const std::string& appText,
                      const std::string& extraText, forms::NativeHandle icon) = 0;
};

}  // namespace about
