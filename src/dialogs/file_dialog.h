// The open and save file dialogs, handing back full paths and remembering the outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialog_memory.h"
#include "dialogs/pickers.h"
#include "forms/runtime.h"

namespace dialogs {

// Kind 0 open one, 1 open several (paths joined by NUL), 2 save; nothing for any other kind
// or a failure. filter "DLG_Defalt_Filter" becomes "所有文件|*.*".
std::optional<std::string> ShowFileDialog(Pickers& pickers, DialogMemory& memory,
                                          forms::Runtime& runtime, std::int16_t& kind,
                                          std::string& filter, std::string& title,
                                          const std::string& defaultExtension);

// Rewrites a dialog answer into full paths joined by NUL; returns its folder ending in the
// separator ("" when there is none).
std::string ExpandMultiSelect(std::string& text, char separator);

}  // namespace dialogs
