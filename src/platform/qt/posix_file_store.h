// Capture files on a POSIX file system: an unnamed O_TMPFILE in the target folder that
// linkat names once it is whole, so a killed program leaves nothing behind. Where the file
// system has no O_TMPFILE, a hidden temporary file renamed with renameat2(RENAME_NOREPLACE),
// or linked and unlinked where that flag is missing too.
#pragma once

#include "capture/file_store.h"

namespace qt {

class PosixFileStore : public capture::FileStore {
  public:
    enum class Temporaries {
        UnnamedWherePossible,
        Named,  // what a file system without O_TMPFILE gets
    };
    explicit PosixFileStore(Temporaries temporaries = Temporaries::UnnamedWherePossible)
        : temporaries_(temporaries) {}

    std::unique_ptr<capture::NewFile> create(const std::string& path) override;

  private:
    std::unique_ptr<capture::NewFile> createNamed(int folder, const std::string& folderPath);

    Temporaries temporaries_;
};

}  // namespace qt
