// The folder-browse dialog with a start folder selected; returns a path without a trailing separator.
#pragma once

#include <string>

#include "dialogs/dialog_memory.h"
#include "dialogs/pickers.h"
#include "forms/form.h"

namespace dialogs {

// startPath receives the result, as LastDir does; owner receives the active form when null.
std::string BrowseForFolder(Pickers& pickers, DialogMemory& memory, forms::Runtime& runtime,
                            std::string& startPath, forms::Form*& owner, const std::string& title,
                            bool includeFiles);

}  // namespace dialogs
