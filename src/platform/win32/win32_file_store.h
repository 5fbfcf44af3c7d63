// Capture files on Windows: a temporary file in the target folder, renamed with MoveFileExW,
// which never replaces an existing file. The temporary files of a copy that was killed are
// removed the first time this copy writes into their folder.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "capture/file_store.h"

namespace win32 {

class Win32FileStore : public capture::FileStore {
  public:
    std::unique_ptr<capture::NewFile> create(const std::string& path) override;

  private:
    // Removes the temporary files in folder whose process has ended and that nothing holds
    // open; once per folder and run.
    void sweepOnce(const std::string& folder);

    std::mutex sweptMutex_;
    std::set<std::string> swept_;
};

}  // namespace win32
