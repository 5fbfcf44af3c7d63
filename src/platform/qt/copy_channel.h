// The channel between copies of grab in one session: the first copy listens on a Unix
// socket, and a later start hands its action to it instead of running a second copy.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/command_line.h"

class QSocketNotifier;

namespace qt {

class CopyChannel {
  public:
    // What claim() found: nobody listening (this process is the first copy and now listens),
    // or a running copy that has taken the action.
    struct Claim {
        std::unique_ptr<CopyChannel> channel;
        bool handedOver = false;
    };

    // A copy listens but does not take the action.
    struct NoAnswer : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Hands action to the copy listening at path, or starts listening there. A check and a
    // bind under one lock file, so two starts at the same moment never both listen. Throws
    // NoAnswer, or std::runtime_error when the channel cannot be made.
    static Claim claim(const std::string& path, app::Action action);

    ~CopyChannel();
    CopyChannel(const CopyChannel&) = delete;
    CopyChannel& operator=(const CopyChannel&) = delete;

    // From now on the event loop serves later starts: each one's action reaches perform
    // from the event loop, after the start has been answered.
    void serve(std::function<void(app::Action)> perform);

    const std::string& path() const { return path_; }

  private:
    struct Connection;

    CopyChannel(std::string path, int listener, ino_t inode);
    void accept();
    void read(int fd);
    void close(int fd);

    std::string path_;
    int listener_;
    ino_t inode_;
    std::function<void(app::Action)> perform_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

// Where the copy of the session on that display listens: a socket in $XDG_RUNTIME_DIR, or
// where that is not set in a folder of the user's own below /tmp (made if need be, refused
// when another user could write to it). session names the display, e.g. "x11-:0".
std::string channelPath(const std::string& session);

}  // namespace qt
