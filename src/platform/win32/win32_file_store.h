// Capture files on Windows: a temporary file in the target folder, renamed with MoveFileExW,
// which never replaces an existing file.
#pragma once

#include "capture/file_store.h"

namespace win32 {

class Win32FileStore : public capture::FileStore {
  public:
    std::unique_ptr<capture::NewFile> create(const std::string& path) override;
};

}  // namespace win32
