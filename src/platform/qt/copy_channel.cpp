#include "platform/qt/copy_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace qt {
namespace {

// A start that has connected but says nothing is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;
// A running copy answers from its event loop; a longer silence means it hangs.
constexpr int kAnswerTimeoutMs = 5000;
constexpr std::size_t kLongestRequest = 64;
constexpr const char* kAnswer = "done\n";

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes a descriptor when it goes out of scope, unless released.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("the socket path " + path + " is too long");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one answer line from the running copy, waiting at most kAnswerTimeoutMs.
std::string readAnswer(int fd) {
    std::string answer;
    char buffer[16];
    while (answer.find('\n') == std::string::npos && answer.size() < kLongestRequest) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kAnswerTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

// Asks the copy listening at path to do action. false when nobody listens there.
bool handTo(const std::string& path, app::Action action) {
    const sockaddr_un address = addressOf(path);
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0) throw systemError("cannot make a socket");
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket, or one that nobody listens on any more: no copy runs.
        if (errno == ENOENT || errno == ECONNREFUSED) return false;
        throw systemError("cannot reach the running copy at " + path);
    }
    if (!writeAll(socket.fd, std::string(app::actionName(action)) + "\n") ||
        readAnswer(socket.fd) != kAnswer) {
        throw CopyChannel::NoAnswer("the running copy at " + path + " does not answer");
    }
    return true;
}

// The user's own folder with nobody else able to write in it, or a failure.
void checkPrivateFolder(const std::string& folder) {
    struct stat facts {};
    if (::lstat(folder.c_str(), &facts) != 0) throw systemError("cannot use " + folder);
    if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid() || (facts.st_mode & 022) != 0) {
        throw std::runtime_error(folder + " is not a folder of this user's own");
    }
}

std::string sanitized(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        safe += plain ? c : '_';
    }
    return safe;
}

}  // namespace

std::string channelPath(const std::string& session) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtimeDir && *runtimeDir) {
        folder = runtimeDir;
    } else {
        folder = "/tmp/grab-" + std::to_string(::geteuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw systemError("cannot make " + folder);
        }
    }
    checkPrivateFolder(folder);
    return folder + "/grab-" + sanitized(session) + ".socket";
}

struct CopyChannel::Connection {
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timeout;
    std::string request;
};

CopyChannel::Claim CopyChannel::claim(const std::string& path, app::Action action) {
    const sockaddr_un address = addressOf(path);
    const std::string lockPath = path + ".lock";
    Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.fd < 0) throw systemError("cannot open " + lockPath);
    // Held only while this start looks for a copy and, finding none, binds: a start that
    // waits here then finds the new copy listening.
    while (::flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR) throw systemError("cannot lock " + lockPath);
    }
    if (handTo(path, action)) return Claim{nullptr, true};

    // What is left at path is the socket of a copy that ended without removing it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw systemError("cannot remove " + path);
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.fd < 0) throw systemError("cannot make a socket");
    const mode_t previousMask = ::umask(077);
    const int bound =
        ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previousMask);
    if (bound != 0) throw systemError("cannot listen at " + path);
    if (::listen(listener.fd, 8) != 0) throw systemError("cannot listen at " + path);
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) throw systemError("cannot listen at " + path);
    return Claim{
        std::unique_ptr<CopyChannel>(new CopyChannel(path, listener.release(), facts.st_ino)),
        false};
}

CopyChannel::CopyChannel(std::string path, int listener, ino_t inode)
    : path_(std::move(path)), listener_(listener), inode_(inode) {}

CopyChannel::~CopyChannel() {
    for (auto& [fd, connection] : connections_) ::close(fd);
    connections_.clear();
    notifier_.reset();
    // A later copy may have taken the path over after this one was thought gone: its
    // socket stays.
    struct stat facts {};
    if (::stat(path_.c_str(), &facts) == 0 && facts.st_ino == inode_) ::unlink(path_.c_str());
    ::close(listener_);
}

void CopyChannel::serve(std::function<void(app::Action)> perform) {
    perform_ = std::move(perform);
    notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { accept(); });
}

void CopyChannel::accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: every waiting start taken
        }
        // Only the user's own programs may drive grab.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                         connection->notifier.get(), [this, fd] { read(fd); });
        connection->timeout = std::make_unique<QTimer>();
        connection->timeout->setSingleShot(true);
        QObject::connect(connection->timeout.get(), &QTimer::timeout, connection->timeout.get(),
                         [this, fd] { close(fd); });
        connection->timeout->start(kRequestTimeoutMs);
        connections_[fd] = std::move(connection);
    }
}

void CopyChannel::read(int fd) {
    Connection& connection = *connections_.at(fd);
    char buffer[kLongestRequest];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
        close(fd);
        return;
    }
    connection.request.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = connection.request.find('\n');
    if (end == std::string::npos) {
        if (connection.request.size() > kLongestRequest) close(fd);
        return;
    }
    const auto action = app::actionNamed(std::string_view(connection.request).substr(0, end));
    if (action) writeAll(fd, kAnswer);
    close(fd);
    // After the answer: an action may open a modal box, and the start must not wait on it.
    if (action && perform_) {
        QTimer::singleShot(0, notifier_.get(), [this, action] { perform_(*action); });
    }
}

void CopyChannel::close(int fd) {
    // The connection's own notifier or timer may be the caller: it goes once control is back
    // in the event loop.
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    it->second->notifier->setEnabled(false);
    it->second->timeout->stop();
    it->second->notifier.release()->deleteLater();
    it->second->timeout.release()->deleteLater();
    connections_.erase(it);
    ::close(fd);
}

}  // namespace qt
