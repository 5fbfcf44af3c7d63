// The streams of a screen cast, consumed in this process: PipeWire's own thread takes each
// frame as it comes and keeps the last one of every stream, since a compositor sends frames
// only when the screen changes; readers copy it under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/picture.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace wayland {

class PipeWireCast {
  public:
    // Connects over the remote's file descriptor (taken over) and streams each node.
    // changed runs on PipeWire's thread whenever a stream gets its first frame or fails.
    PipeWireCast(int remoteFd, const std::vector<std::uint32_t>& nodes,
                 std::function<void()> changed);
    ~PipeWireCast();
    PipeWireCast(const PipeWireCast&) = delete;
    PipeWireCast& operator=(const PipeWireCast&) = delete;

    std::size_t streamCount() const { return streams_.size(); }
    bool hasFrame(std::size_t stream) const;
    // Copies the last frame of a stream; false while it has none.
    bool lastFrame(std::size_t stream, capture::Picture& picture) const;
    // Why the cast broke (a stream or the connection failed); empty while it works.
    std::string failure() const;

    struct Stream;

  private:
    friend struct Stream;
    void fail(const std::string& why);
    void frameArrived(bool first);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    std::string failure_;
};

}  // namespace wayland
