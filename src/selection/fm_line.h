// One edge of the selection outline: a small borderless red window above all others that
// never takes the focus and has no task-bar entry.
#pragma once

#include "forms/form.h"

namespace selection {

class FmLine : public forms::Form {
  public:
    explicit FmLine(forms::Runtime& runtime);
};

}  // namespace selection
