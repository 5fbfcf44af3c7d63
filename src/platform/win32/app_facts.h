// What the program knows about itself: where its executable is and its version resource.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "forms/runtime.h"

namespace win32 {

struct AppFacts {
    std::string folder;    // without a trailing backslash
    std::string baseName;  // without folder and extension
    // Absent when the executable carries no readable version resource.
    std::optional<forms::Version> version;
    std::optional<std::string> fileDescription;
};

AppFacts readAppFacts(HMODULE module);

}  // namespace win32
