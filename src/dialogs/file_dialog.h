// The open and save file dialogs, handing back full paths and remembering the outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialog_memory.h"
#include "dialogs/pickers.h"
#include "forms/runtime.h"

namespace dialogs {

// Stands for the one filter entry "所有文件|*.*".
inline constexpr const char* kDefaultFilter = "DLG_Defalt_Filter";

// Kind 0 open one, 1 open several (paths joined by NUL), 2 save; nothing for any other kind
// or a failure. filter "DLG_Defalt_Filter" becomes "所有文件|*.*". A cancel gives "" and
// empties LastDir and LastFile; an answer holding character 1 gives "" and the message
// "文件选取过多。".
std::optional<std::string> ShowFileDialog(Pickers& pickers, DialogMemory& memory,
                                          forms::Runtime& runtime, std::int16_t& kind,
                                          std::string& filter, std::string& title,
                                          const std::string& defaultExtension);

// Rewrites a dialog answer into full paths joined by NUL; returns its folder ending in the
// separator ("" when there is none).
std::string ExpandMultiSelect(std::string& text, char separator);

}  // namespace dialogs
