// A Wayland connection of grab's own, apart from Qt's: its globals (shared memory, screencopy,
// the outputs with their logical places) are read only when a capture asks, on this thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/output_layout.h"

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_output;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace wayland {

struct Output {
    std::uint32_t globalName = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    LogicalOutput place;
    int modeWidth = 0;
    int modeHeight = 0;
    int scale = 1;
    bool logicalKnown = false;
};

class WaylandConnection {
  public:
    // Connects to $WAYLAND_DISPLAY; fails (forms::Failure) when it cannot.
    WaylandConnection();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    wl_shm* shm() const { return shm_; }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
    std::uint32_t screencopyVersion() const { return screencopyVersion_; }
    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    // The outputs' places, filled from their modes where the compositor gives no logical ones;
    // the pixel sizes are the modes'.
    std::vector<LogicalOutput> places() const;

    // Sends what is queued and handles every event the compositor has answered with.
    void roundtrip();
    // Handles events until done() holds; fails when the connection breaks or timeoutMs pass.
    void dispatchUntil(const std::function<bool()>& done, int timeoutMs);

    // Registry callbacks.
    void globalAdded(wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
    void globalRemoved(std::uint32_t name);

  private:
    void bindXdgOutput(Output& output);
    void failIfBroken(const char* what) const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    std::uint32_t screencopyVersion_ = 0;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace wayland
