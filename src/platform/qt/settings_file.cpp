// Opening with O_NONBLOCK and checking the opened file with fstat: a FIFO in the file's place
// would block open() forever, and a link to /dev/zero would read until memory runs out.
#include "platform/qt/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "forms/failure.h"

namespace qt {

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path the chain of symbolic links at path ends in, which need not exist yet. A chain
// that cannot be followed is left to fail where the file is opened.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : folderOf(current) + '/' + target;
    }
    return path;
}

// Refuses anything but a regular file, before it is opened (opening some devices does
// something) and again once it is open (it may have been swapped in between).
void requireRegular(const struct stat& status, const std::string& path) {
    if (!S_ISREG(status.st_mode)) throw forms::Failure("not a regular file: " + path);
}

int openRegular(const std::string& path, int flags, mode_t mode = 0) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) requireRegular(status, path);
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) return fd;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw forms::Failure("not a regular file: " + path);
    }
    return fd;
}

// All of an open regular file from its start, at most kMaxBytes of it; its size may change
// while it is read, so the cap holds whatever the size turns out to be.
std::string readAll(int fd, const std::string& path) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw forms::Failure("cannot read " + path);
    std::string bytes(std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)),
                               SettingsFile::kMaxBytes) +
                          1,
                      '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (bytes.size() > SettingsFile::kMaxBytes)
                throw forms::Failure("settings file too large: " + path);
            bytes.resize(std::min(bytes.size() * 2, SettingsFile::kMaxBytes + 1));
        }
        const ssize_t n =
            ::pread(fd, bytes.data() + length, bytes.size() - length, static_cast<off_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw forms::Failure("cannot read " + path);
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    bytes.resize(length);
    return bytes;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes the descriptor when the step fails.
template <typename Step>
auto closingOnFailure(int fd, Step&& step) {
    try {
        return step();
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace

SettingsFile::SettingsFile(const std::string& path) : target_(followLinks(path)) {}

std::string SettingsFile::read() const {
    const int fd = openRegular(target_, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        throw forms::Failure("cannot read " + target_);
    }
    std::string bytes = closingOnFailure(fd, [&] { return readAll(fd, target_); });
    ::close(fd);
    return bytes;
}

SettingsFile::Lock::Lock(const SettingsFile& file) : file_(file) {
    const std::string& path = file.target_;
    // A writer before us may have put a new file in the place of the one we locked: then the
    // lock is on a file nobody reads any more, and we lock the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd_ = openRegular(path, O_RDWR);
        created_ = false;
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = openRegular(path, O_RDWR | O_CREAT | O_EXCL, 0600);
            created_ = fd_ >= 0;
            if (fd_ < 0 && errno == EEXIST) continue;
        }
        if (fd_ < 0) throw forms::Failure("cannot write " + path);
        struct stat locked {
        }, current{};
        closingOnFailure(fd_, [&] {
            if (::flock(fd_, LOCK_EX) != 0 || ::fstat(fd_, &locked) != 0)
                throw forms::Failure("cannot lock " + path);
        });
        if (::stat(path.c_str(), &current) == 0 && locked.st_dev == current.st_dev &&
            locked.st_ino == current.st_ino) {
            mode_ = locked.st_mode & 07777;
            bytes_ = closingOnFailure(fd_, [&] { return readAll(fd_, path); });
            return;
        }
        ::close(fd_);
    }
    fd_ = -1;
    throw forms::Failure("cannot lock " + path);
}

SettingsFile::Lock::~Lock() {
    // A file the lock made and no write filled is no settings file.
    if (created_) ::unlink(file_.target_.c_str());
    ::close(fd_);
}

void SettingsFile::Lock::replace(const std::string& bytes) {
    const std::string& path = file_.target_;
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw forms::Failure("cannot write " + path);
    // The lock moves to the new file before it takes the old one's place: a writer waiting on
    // the old file then finds the new one locked.
    if (!writeAll(fd, bytes) || ::fchmod(fd, mode_) != 0 || ::flock(fd, LOCK_EX) != 0 ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw forms::Failure("cannot write " + path);
    }
    ::close(fd_);
    fd_ = fd;
    created_ = false;
}

}  // namespace qt
