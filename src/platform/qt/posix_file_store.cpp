// Everything happens relative to one descriptor of the target folder, so the temporary file
// and its final name are always in the same folder.
#include "platform/qt/posix_file_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "forms/failure.h"

namespace qt {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw forms::Failure(what + ": " + std::strerror(error));
}

// "a.png" gives ".", "/a.png" gives "/" and "/x/a.png" gives "/x".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Unique enough to make a clash rare; O_EXCL settles the rest.
std::string temporaryName(unsigned attempt) {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The counter moves on at each call, so two names built at the same clock reading still start
    // from different values.
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(getpid()) << 32) ^ (++counter << 20) ^ attempt;
    mix *= 0x9E3779B97F4A7C15ull;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".grab-";
    // Takes ten base-36 digits from the low end: a mix of 75 would give "32" and then eight zeros,
    // as 75 is 2 * 36 + 3.
    for (int i = 0; i < 10; ++i, mix /= 36) name += digits[mix % 36];
    return name + ".tmp";
}

// One temporary file; an empty name_ means an unnamed O_TMPFILE.
class PosixNewFile : public capture::NewFile {
  public:
    // The object owns both descriptors from here on, and its destructor closes them.
    PosixNewFile(int folder, std::string folderPath, int file, std::string name)
        : folder_(folder),
          folderPath_(std::move(folderPath)),
          file_(file),
          name_(std::move(name)) {}

    ~PosixNewFile() override {
        if (file_ >= 0) ::close(file_);
        // Dropping the object at any step before publish succeeds removes a named temporary file;
        // an unnamed one vanishes with its last descriptor. The folder is closed last because
        // unlinkat works relative to it.
        if (!published_ && !name_.empty()) unlinkat(folder_, name_.c_str(), 0);
        ::close(folder_);
    }

    void write(const void* data, std::size_t size) override {
        // An unnamed file keeps a valid file_ after close, so closed_ has to be tested as well.
        if (file_ < 0 || closed_) throw forms::Failure("the file is closed");
        const auto* bytes = static_cast<const char*>(data);
        // write may take fewer bytes than asked: of 100 bytes with 60 taken, the next round writes
        // the remaining 40. EINTR means that nothing was written, so the same bytes are tried
        // again.
        while (size > 0) {
            const ssize_t done = ::write(file_, bytes, size);
            if (done < 0) {
                if (errno == EINTR) continue;
                fail("cannot write a file in " + folderPath_, errno);
            }
            bytes += done;
            size -= static_cast<std::size_t>(done);
        }
    }

    // Has to be called before close; afterwards it fails, even for an unnamed file.
    void sync() override {
        if (file_ < 0 || closed_) throw forms::Failure("the file is closed");
        if (fdatasync(file_) != 0) fail("cannot put a file in " + folderPath_ + " on the disk", errno);
    }

    // An unnamed file keeps its descriptor: linkat names it through that.
    void close() override {
        if (closed_) return;
        closed_ = true;
        if (name_.empty()) return;
        const int file = file_;
        // Cleared before the call, so that the destructor does not close the same number again
        // after a failure, when it may already belong to another file.
        file_ = -1;
        // Linux releases the descriptor even when close reports EINTR, so that is not counted as a
        // failure.
        if (::close(file) != 0 && errno != EINTR) fail("cannot write " + folderPath_, errno);
    }

    // The order is write, close, then publish. False means that the name is taken; the temporary
    // file is still there, so the caller can try again with another name in the same folder.
    bool publish(const std::string& path) override {
        if (!closed_) throw forms::Failure("the file is still open");
        if (published_) throw forms::Failure("the file has its name already");
        // The folders are compared as text: a file created for "/x/a.png" cannot be published as
        // "/x/./b.png".
        if (folderOf(path) != folderPath_) {
            throw forms::Failure(path + " is not in the folder " + folderPath_);
        }
        // From here on the folder is reached through its descriptor, so the file lands in the
        // folder that create opened even if that was renamed since.
        const std::string name = nameOf(path);
        if (!(name_.empty() ? linkUnnamed(name) : renameNamed(name))) return false;
        published_ = true;
        return true;
    }

  private:
    // linkat fails on an existing name, so it never replaces a file.
    bool linkUnnamed(const std::string& name) {
        const std::string self = "/proc/self/fd/" + std::to_string(file_);
        // AT_SYMLINK_FOLLOW makes linkat go through the /proc entry to the open file instead of
        // linking the entry itself.
        if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno == EEXIST) return false;
        fail("cannot name " + folderPath_ + "/" + name, errno);
    }

    bool renameNamed(const std::string& name) {
        // A plain rename would replace an existing file; with this flag it fails with EEXIST
        // instead.
        if (renameat2(folder_, name_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno == EEXIST) return false;
        // These three errors tell that the kernel or the file system lacks the call or the flag;
        // other errors are real failures and end the attempt.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            fail("cannot name " + folderPath_ + "/" + name, errno);
        }
        // A hard link never replaces either; the temporary name goes afterwards.
        if (linkat(folder_, name_.c_str(), folder_, name.c_str(), 0) != 0) {
            if (errno == EEXIST) return false;
            fail("cannot name " + folderPath_ + "/" + name, errno);
        }
        unlinkat(folder_, name_.c_str(), 0);
        return true;
    }

    int folder_;
    std::string folderPath_;
    // Becomes -1 when a named file is closed; for an unnamed file it stays open until the
    // destructor.
    int file_;
    std::string name_;
    // Tells that writing has ended, not that file_ has been closed.
    bool closed_ = false;
    bool published_ = false;
};

// Naming an unnamed file goes through /proc; without it the file could never get a name.
bool unnamedFilesCanBeNamed() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

}  // namespace

std::unique_ptr<capture::NewFile> PosixFileStore::create(const std::string& path) {
    const std::string folderPath = folderOf(path);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail("cannot open the folder " + folderPath, errno);
    if (temporaries_ == Temporaries::UnnamedWherePossible && unnamedFilesCanBeNamed()) {
        // The umask still narrows the mode: 0666 under a umask of 022 gives 0644.
        const int file = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file >= 0) return std::make_unique<PosixNewFile>(folder, folderPath, file, "");
        // The kernel or the file system lacks O_TMPFILE.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // close may change errno, so the cause is kept first.
            const int error = errno;
            ::close(folder);
            fail("cannot create a file in " + folderPath, error);
        }
    }
    return createNamed(folder, folderPath);
}

// Takes over the folder descriptor: it goes to the new file, or is closed here before a failure is
// thrown.
std::unique_ptr<capture::NewFile> PosixFileStore::createNamed(int folder,
                                                              const std::string& folderPath) {
    // Only a name that exists already leads to another attempt; other errors fail at once, as a
    // new name would not help.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(attempt);
        const int file =
            openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            return std::make_unique<PosixNewFile>(folder, folderPath, file, std::move(name));
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::close(folder);
            fail("cannot create a file in " + folderPath, error);
        }
    }
    ::close(folder);
    throw forms::Failure("no free temporary name in " + folderPath);
}

}  // namespace qt
