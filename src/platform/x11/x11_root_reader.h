// Reads rectangles of the root window into pictures: through MIT-SHM straight into the
// picture's memory where the server offers it, else through XGetImage.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/picture.h"
#include "platform/x11/x_connection.h"

namespace x11 {

class RootReader {
  public:
    explicit RootReader(std::shared_ptr<XConnection> connection);

    const std::shared_ptr<XConnection>& connection() const { return connection_; }
    // The root window's size now (it follows changes of the screen layout).
    void rootSize(int& width, int& height);
    // Whether one pixel of the root window can be read.
    bool readable();
    // width x height pixels from (x, y) of the root window; parts outside it come out
    // black. Fails (forms::Failure) when the server refuses. A picture read here keeps a
    // shared-memory segment, reused by every later read into it.
    void read(std::int64_t x, std::int64_t y, int width, int height, capture::Picture& picture);
    // Whether reads go through shared memory (false once the server refused it).
    bool usesSharedMemory() const { return shm_; }

  private:
    bool readShared(int x, int y, int width, int height, capture::Picture& picture);
    void readCopied(std::int64_t x, std::int64_t y, int width, int height,
                    capture::Picture& picture);

    std::shared_ptr<XConnection> connection_;
    Visual* visual_;
    int depth_;
    bool direct_ = false;  // the server's pixels are already 0x00RRGGBB words of this host
    bool shm_ = false;
    int rootWidth_ = 0;  // as last asked for
    int rootHeight_ = 0;
};

}  // namespace x11
