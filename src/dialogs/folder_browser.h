// The folder-browse dialog with a start folder selected; returns a path without a trailing
// separator.
#pragma once

#include <string>

#include "dialogs/dialog_memory.h"
#include "dialogs/pickers.h"
#include "forms/form.h"

namespace dialogs {

// Starts at startPath, else LastDir, else the current directory. startPath receives the
// result, as LastDir does, also the empty one of a cancel; owner receives the active form
// when null. One trailing separator is dropped (D:\ gives D:), except from a path that is
// the separator alone: the root "/" stays "/", since the empty text means cancelled.
std::string BrowseForFolder(Pickers& pickers, DialogMemory& memory, forms::Runtime& runtime,
                            std::string& startPath, forms::Form*& owner, const std::string& title,
                            bool includeFiles);

}  // namespace dialogs
