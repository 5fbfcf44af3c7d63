// Folder names that a shell, or a program reading options, would act on: what a save folder
// may be called, and no started program may see as anything but data.
#pragma once

#include <string>
#include <vector>

namespace hostile {

// Names of one folder level, each a valid file name on Linux.
inline const std::vector<std::string>& folderNames() {
    static const std::vector<std::string> names = {
        "it's \"quoted\"", "$(touch pwned)",
        "`touch pwned`",   "line\nbreak",
        "tab\tand space",  "; touch pwned; #",
        "a|b&c>d<e",       "*?[x]~",
        "%s%n%x",          "-rf",
        "\\\"\\\\\"",      "\xe5\x9b\xbe\xe7\x89\x87 $HOME",
    };
    return names;
}

// A folder below base ending in "/" whose whole text is about length characters, in levels
// short enough for a file system.
inline std::string longFolder(const std::string& base, std::size_t length = 4000) {
    std::string folder = base;
    while (folder.size() + 200 < length) folder += std::string(199, 'x') + "/";
    folder += std::string(length - folder.size() - 1, 'y') + "/";
    return folder;
}

}  // namespace hostile
