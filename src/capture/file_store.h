// Capture files written whole or not at all: bytes go to a temporary file in the target
// folder, which then takes its final name without ever replacing an existing file.
#pragma once

#include <memory>
#include <string>

#include "capture/byte_sink.h"

namespace capture {

// A file under a temporary name that no capture could have (".grab-<unique>.tmp" on every
// platform). Destroying it before it is published removes it.
class NewFile : public ByteSink {
  public:
    // Puts the bytes written so far on the disk itself, not only in the system's cache, so
    // a power loss after it cannot leave the file shorter. Fails when the disk refuses them.
    virtual void sync() = 0;
    // Ends the writing; fails when the bytes did not all reach the file.
    virtual void close() = 0;
    // Renames the closed file to path, in the folder it was created in, only if no file of
    // that name exists: false when one does (the temporary file stays for another try).
    // Fails on any other error. A platform without an atomic no-replace rename may link the
    // new name and then remove the temporary one.
    virtual bool publish(const std::string& path) = 0;
};

class FileStore {
  public:
    virtual ~FileStore() = default;
    // A new, empty temporary file in the folder that path names (everything up to its last
    // separator; the current folder when there is none). Fails when the folder is missing,
    // not a folder or cannot be written.
    virtual std::unique_ptr<NewFile> create(const std::string& path) = 0;
};

}  // namespace capture
