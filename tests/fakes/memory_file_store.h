// Capture files kept in memory, with the failures of a real folder on demand: no folder,
// a disk that fills up, a close or a rename that fails.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "capture/file_store.h"

namespace fakes {

class MemoryFileStore : public capture::FileStore {
  public:
    std::unique_ptr<capture::NewFile> create(const std::string& path) override;

    using Bytes = std::vector<std::uint8_t>;
    std::map<std::string, Bytes> files;  // published files by path
    int temporaries = 0;                 // temporary files alive now
    int created = 0;                     // temporary files ever created

    bool failCreate = false;           // the folder is missing or read-only
    std::size_t spaceLeft = SIZE_MAX;  // bytes the disk takes before it is full
    bool failSync = false;
    bool failClose = false;
    bool failPublish = false;
    std::set<std::string> synced;  // published files that were on the disk before their name

    // Called on the thread that writes: before a file is made, and before it is named.
    std::function<void(const std::string& path)> onCreate;
    std::function<void(const std::string& path)> onPublish;
    // Called on the thread that writes, with the size of each write.
    std::function<void(std::size_t size)> onWrite;
};

}  // namespace fakes
