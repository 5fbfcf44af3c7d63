/*
 * Takes one picture of the whole desktop through the wlroots screencopy protocol. read() requests
 * a frame from each output at once, then dispatches events while the listener fills in a
 * FrameState per frame: the compositor describes the buffer it needs, startCopy() fits a
 * shared-memory buffer and asks for the copy, and a ready or failed event sets done. The finished
 * frames are then stitched by the outputs' layout. Buffers stay in buffers_ between reads, keyed
 * by the output's global name.
 */
#include "platform/wayland/screencopy_reader.h"

#include <wayland-client.h>

#include <algorithm>

#include "forms/failure.h"
#include "platform/wayland/wayland_connection.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace wayland {

namespace {

// A frame is due within one refresh; a stalled compositor is a failed read, not a hang.
constexpr int FrameTimeoutMs = 3000;

// What one output's frame has reached. The listener gets a bare pointer to it, so it must not move
// while events can arrive. done means no more is awaited, for failures too.
struct FrameState {
    WaylandConnection* connection = nullptr;
    ShmBuffer* buffer = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    FrameView view;
    bool described = false;
    bool copying = false;
    bool done = false;
    bool failed = false;
    std::string failure;
};

FrameState& state(void* data) { return *static_cast<FrameState*>(data); }

// Called from the first description or from the end of the descriptions, depending on the protocol
// version; copying ensures that a frame is asked for its copy just once.
void startCopy(FrameState& s) {
    if (s.copying || !s.described) return;
    s.copying = true;
    // The caller is a libwayland callback, and an exception must not unwind through C code; the
    // error is kept and thrown again by read().
    try {
        s.buffer->fit(s.connection->shm(), s.view.width, s.view.height, s.view.stride,
                      s.view.format);
    } catch (const std::exception& failure) {
        s.failure = failure.what();
        s.failed = true;
        s.done = true;
        return;
    }
    zwlr_screencopy_frame_v1_copy(s.frame, s.buffer->buffer());
}

// The entries are matched by position to the protocol's events: buffer, flags, ready, failed,
// damage, linux_dmabuf, buffer_done. Damage and dmabuf offers are ignored.
const zwlr_screencopy_frame_v1_listener frameListener = {
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        FrameState& s = state(data);
        s.view.format = format;
        s.view.width = static_cast<int>(width);
        s.view.height = static_cast<int>(height);
        s.view.stride = static_cast<int>(stride);
        s.described = true;
        // Before version 3 nothing more describes the frame.
        if (s.connection->screencopyVersion() < 3) startCopy(s);
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        state(data).view.yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        state(data).done = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) {
        FrameState& s = state(data);
        s.failure = "the compositor could not copy an output";
        s.failed = true;
        s.done = true;
    },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) {
        FrameState& s = state(data);
        // All buffer kinds have been listed by now, so without a shared-memory description none
        // will come.
        if (!s.described) {
            s.failure = "the compositor offers no shared-memory frames";
            s.failed = true;
            s.done = true;
            return;
        }
        startCopy(s);
    },
};

}  // namespace

ScreencopyReader::ScreencopyReader(WaylandConnection& connection) : connection_(connection) {}

ScreencopyReader::~ScreencopyReader() = default;

void ScreencopyReader::read(capture::Picture& desktop, std::vector<PixelRect>& rects) {
    // Picks up outputs that came or went since the last read.
    connection_.roundtrip();
    if (!connection_.screencopy()) throw forms::Failure("the compositor offers no screencopy");
    if (!connection_.shm()) throw forms::Failure("the compositor offers no shared memory");
    const auto& outputs = connection_.outputs();
    if (outputs.empty()) throw forms::Failure("the compositor has no outputs");

    // Frees the buffers of outputs that are gone; the remaining ones are used again.
    std::erase_if(buffers_, [&](const auto& entry) {
        return std::none_of(outputs.begin(), outputs.end(),
                            [&](const auto& o) { return o->globalName == entry.first; });
    });
    // Sized in full before any listener is added, since growing the vector would move the states
    // the listeners point to.
    std::vector<FrameState> frames(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        auto& buffer = buffers_[outputs[i]->globalName];
        if (!buffer) buffer = std::make_unique<ShmBuffer>();
        frames[i].connection = &connection_;
        frames[i].buffer = buffer.get();
        // The 0 leaves the cursor out of the picture.
        frames[i].frame =
            zwlr_screencopy_manager_v1_capture_output(connection_.screencopy(), 0, outputs[i]->output);
        zwlr_screencopy_frame_v1_add_listener(frames[i].frame, &frameListener, &frames[i]);
    }
    // Runs on the exceptions below as well. Being declared after frames, it goes first, so the
    // protocol objects are destroyed while the states they point to still exist.
    struct DestroyFrames {
        std::vector<FrameState>& frames;
        ~DestroyFrames() {
            for (FrameState& s : frames) zwlr_screencopy_frame_v1_destroy(s.frame);
        }
    } destroyFrames{frames};
    // The outputs copy side by side, so the wait lasts as long as the slowest one, not the sum.
    connection_.dispatchUntil(
        [&] { return std::all_of(frames.begin(), frames.end(), [](auto& s) { return s.done; }); },
        FrameTimeoutMs);
    for (const FrameState& s : frames) {
        if (s.failed) throw forms::Failure(s.failure);
    }

    std::vector<LogicalOutput> places = connection_.places();
    // Outputs may come or go while events are dispatched. Frames and places are paired by index,
    // so differing counts would put pictures in the wrong places or run past the end.
    if (places.size() != frames.size()) throw forms::Failure("the outputs changed during a read");
    for (std::size_t i = 0; i < places.size(); ++i) {
        // The pixel size comes from the frame actually delivered, so the layout matches what is
        // copied.
        places[i].pixelWidth = frames[i].view.width;
        places[i].pixelHeight = frames[i].view.height;
    }
    rects = desktopRects(places);
    const PixelRect bounds = desktopBounds(rects);
    desktop.resize(bounds.width, bounds.height);
    // Gaps between outputs that do not fill the bounds come out black.
    std::fill(desktop.data(), desktop.data() + static_cast<std::size_t>(bounds.width) * bounds.height, 0u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        FrameView view = frames[i].view;
        // The view held only the description so far; its pixels are in the buffer fitted for that
        // output.
        view.data = frames[i].buffer->data();
        placeFrame(view, rects[i].x, rects[i].y, desktop);
    }
}

}  // namespace wayland
