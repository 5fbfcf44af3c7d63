// The system's About dialog on Qt: the program's name and line over the toolkit's facts.
#pragma once

#include "about/system_about.h"

namespace qt {

class QtRuntime;

class QtSystemAbout : public about::SystemAbout {
  public:
    explicit QtSystemAbout(QtRuntime& runtime) : runtime_(runtime) {}

    void show(forms::NativeHandle owner, const std::string& appText, const std::string& extraText,
              forms::NativeHandle icon) override;

  private:
    QtRuntime& runtime_;
};

}  // namespace qt
