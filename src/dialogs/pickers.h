// The platform's folder and file choosers, asked in the terms of the Windows shell dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/types.h"

namespace dialogs {

struct FolderRequest {
    forms::NativeHandle owner = 0;
    std::string title;
    std::string startFolder;  // selected when the dialog opens
    std::uint32_t flags = 0;  // BIF_* flags
    bool includeFiles = false;
    // Called at every change of the selection with its file-system path; a back end that
    // has a status area shows what the callback returns there.
    std::function<std::string(const std::string& path)> onSelectionChanged;
};

struct FileFilter {
    std::string name;
    std::string pattern;  // "*.exe", "*.*"; several patterns separated by ';'
};

struct FileRequest {
    int kind = 0;             // 0 open one, 1 open several, 2 save
    std::uint32_t flags = 0;  // OFN_* flags
    std::vector<FileFilter> filters;
    std::string initialFolder;
    std::string title;             // empty: the platform's own caption
    std::string defaultExtension;  // empty: none
};

class Pickers {
public:
    virtual ~Pickers() = default;

    // The chosen folder's (or item's) file-system path, or nothing when cancelled.
    virtual std::optional<std::string> browseForFolder(const FolderRequest& request) = 0;
    // The dialog's answer as the Windows file dialog leaves it in its buffer: one file as its
    // full path and a NUL; several as the folder, a NUL, each name and a NUL, one more NUL.
    // Empty when cancelled.
    virtual std::string chooseFile(const FileRequest& request) = 0;
};

}  // namespace dialogs
