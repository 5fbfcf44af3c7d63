// Reads the whole desktop over wlr-screencopy: one frame of every output, each into a
// shared-memory buffer of its own that later reads reuse, stitched into one picture.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "capture/picture.h"
#include "platform/wayland/output_layout.h"
#include "platform/wayland/shm_buffer.h"

namespace wayland {

class WaylandConnection;

class ScreencopyReader {
  public:
    explicit ScreencopyReader(WaylandConnection& connection);
    ~ScreencopyReader();

    // Fills desktop with the next frame of every output at its place in the layout, and
    // rects with the outputs' rectangles. Fails (forms::Failure) when a frame cannot be had.
    void read(capture::Picture& desktop, std::vector<PixelRect>& rects);

  private:
    WaylandConnection& connection_;
    std::map<std::uint32_t, std::unique_ptr<ShmBuffer>> buffers_;  // by output global
};

}  // namespace wayland
