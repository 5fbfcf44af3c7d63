// The folder and file the dialogs last handed out, one of each per process.
#pragma once

#include <string>

namespace dialogs {

struct DialogMemory {
    std::string LastDir;
    std::string LastFile;
    std::string BrowseInitPath;
};

}  // namespace dialogs
