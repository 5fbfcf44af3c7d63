// Capture files on a POSIX file system: a temporary file in the target folder, renamed to
// its name with renameat2(RENAME_NOREPLACE), or link + unlink where the folder's file
// system lacks that flag.
#pragma once

#include "capture/file_store.h"

namespace qt {

// The files are not synced to the disk: a crash of the program leaves only whole files
// under capture names, a power cut may lose the latest ones.
class PosixFileStore : public capture::FileStore {
  public:
    std::unique_ptr<capture::NewFile> create(const std::string& path) override;
};

}  // namespace qt
