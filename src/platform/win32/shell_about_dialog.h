// The system's About dialog, ShellAboutW.
#pragma once

#include "about/system_about.h"

namespace win32 {

class ShellAboutDialog : public about::SystemAbout {
  public:
    void show(forms::NativeHandle owner, const std::string& appText, const std::string& extraText,
              forms::NativeHandle icon) override;
};

}  // namespace win32
