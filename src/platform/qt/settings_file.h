// The settings file on disk: reached through symbolic links, read only when it is a regular
// file of bounded size, locked against other writers and replaced whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qt {

class SettingsFile {
  public:
    // Far above any settings file; a larger one is refused rather than read into memory.
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    // path may be a symbolic link (a settings file kept among one's dotfiles): reads and
    // writes go to the file it leads to, and the link stays. Never fails.
    explicit SettingsFile(const std::string& path);

    const std::string& target() const { return target_; }

    // The bytes of the file; empty when there is none. Fails (forms::Failure) when it is not a
    // regular file (a device, a FIFO: never waited on), larger than kMaxBytes, or unreadable.
    std::string read() const;

    // An exclusive lock on the file for as long as the object lives, taken on the file
    // itself, which it creates when there is none; fails as read does, and when the file
    // cannot be written.
    class Lock {
      public:
        explicit Lock(const SettingsFile& file);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        // The bytes of the file as it stood when the lock was taken.
        const std::string& bytes() const { return bytes_; }
        // Puts a new file with these bytes in its place (a crash leaves the old one or the
        // new one, never half of one), with the old file's permissions. Not synced to disk:
        // on a busy disk that cost seconds for a shut-down. Fails when it cannot.
        void replace(const std::string& bytes);

      private:
        const SettingsFile& file_;
        int fd_ = -1;
        mode_t mode_ = 0600;
        bool created_ = false;
        std::string bytes_;
    };

  private:
    std::string target_;
};

}  // namespace qt
