/*
 * Receives screen cast frames over PipeWire and keeps a copy of the newest good one per stream.
 * The constructor starts PipeWire's loop thread, connects over the given descriptor and opens an
 * input stream per node; the callbacks in StreamEvents then run with a Stream as their data.
 * process() stores nothing until formatChanged() has accepted a usable format. Frames and failure_
 * pass between threads under mutex_, while the PipeWire objects are set up and torn down under the
 * loop's own lock.
 */
#include "platform/wayland/pipewire_cast.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "forms/failure.h"
#include "platform/wayland/cast_frame.h"
#include "platform/wayland/pipewire_params.h"

namespace wayland {

// PipeWire holds this object's address as callback data, so it must not move: streams_ keeps it
// behind a unique_ptr and can grow freely.
struct PipeWireCast::Stream {
    PipeWireCast* cast = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // UINT32_MAX stands for no usable format, and process() drops frames while it is set.
    std::uint32_t shmFormat = UINT32_MAX;
    int width = 0;
    int height = 0;
    capture::Picture frame;  // under cast->mutex_
    bool hasFrame = false;

    void formatChanged(const spa_pod* param);
    void process();
    void ended(const char* error);
};

namespace {

void initPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

int clampToInt(std::uint32_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

// A stream can also end without an error, by falling back to unconnected; error may then be null,
// which ended() allows for.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<PipeWireCast::Stream*>(data);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        self->ended(error);
    }
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format) static_cast<PipeWireCast::Stream*>(data)->formatChanged(param);
}

void onProcess(void* data) { static_cast<PipeWireCast::Stream*>(data)->process(); }

// Kept at namespace scope because the listeners hold a pointer to it. Callbacks not set here stay
// null, and PipeWire skips those.
const pw_stream_events StreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}();

std::optional<CastCrop> cropOf(spa_buffer* buffer) {
    auto* region = static_cast<spa_meta_region*>(
        spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    // No crop meta gives nullopt, which differs from a crop region of size zero.
    if (region == nullptr) return std::nullopt;
    return CastCrop{region->region.position.x, region->region.position.y,
                    clampToInt(region->region.size.width), clampToInt(region->region.size.height)};
}

bool corrupted(spa_buffer* buffer) {
    auto* header = static_cast<spa_meta_header*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // A buffer without a header meta counts as intact.
    return header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0;
}

}  // namespace

void PipeWireCast::Stream::formatChanged(const spa_pod* param) {
    std::uint32_t format = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // A null param, which PipeWire sends when the format is cleared, or one that is not raw video
    // leaves the previous format in place.
    if (param == nullptr || grab_pw_parse_format(param, &format, &w, &h) != 0) return;
    shmFormat = grab_pw_shm_format(format);
    width = clampToInt(w);
    height = clampToInt(h);

    // The pods are built inside this array and params points into it, so it has to live until the
    // update call below returns.
    std::uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const spa_pod* params[] = {grab_pw_buffers_param(&builder),
                               grab_pw_header_meta_param(&builder),
                               grab_pw_crop_meta_param(&builder)};
    pw_stream_update_params(stream, params, 3);
}

void PipeWireCast::Stream::ended(const char* error) {
    cast->fail(std::string("the screen cast's stream ended") +
               (error ? std::string(": ") + error : std::string()));
}

void PipeWireCast::Stream::process() {
    // Only the newest frame matters: older ones still queued go straight back.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
        // With three buffers queued, the first two are handed back in turn and the third is kept.
        if (newest) pw_stream_queue_buffer(stream, newest);
        newest = next;
    }
    if (newest == nullptr) return;
    spa_buffer* buffer = newest->buffer;
    bool first = false;
    if (buffer->n_datas > 0 && !corrupted(buffer) && shmFormat != UINT32_MAX) {
        const spa_data& plane = buffer->datas[0];
        const CastBuffer bytes{static_cast<const std::uint8_t*>(plane.data), plane.maxsize,
                               plane.chunk->offset, plane.chunk->size, plane.chunk->stride};
        try {
            if (const std::optional<FrameView> view =
                    castFrameView(bytes, width, height, shmFormat, cropOf(buffer))) {
                // Taken only once the view is known to be valid, so readers wait just for the
                // copy.
                const std::lock_guard lock(cast->mutex_);
                frame.resize(view->width, view->height);
                placeFrame(*view, 0, 0, frame);
                first = !hasFrame;
                hasFrame = true;
            }
        } catch (const forms::Failure&) {
            // A malformed frame is dropped; the last good one stays.
        }
    }
    // Dropped frames come through here too, or the stream would run out of buffers. It has to
    // follow the copy, since the producer may overwrite a returned buffer.
    pw_stream_queue_buffer(stream, newest);
    // Called with mutex_ released, because changed_ may well call hasFrame() or lastFrame(), which
    // lock the same non-recursive mutex.
    if (first) cast->frameArrived(true);
}

PipeWireCast::PipeWireCast(int remoteFd, const std::vector<std::uint32_t>& nodes,
                           std::function<void()> changed)
    : changed_(std::move(changed)) {
    initPipeWire();
    loop_ = pw_thread_loop_new("grab-cast", nullptr);
    if (loop_ == nullptr) {
        // The descriptor belongs to this constructor from the start, so failures before the
        // connect call must close it.
        close(remoteFd);
        throw forms::Failure("PipeWire's loop cannot be made");
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) != 0) {
        close(remoteFd);
        if (context_) pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
        throw forms::Failure("PipeWire cannot be started");
    }
    pw_thread_loop_lock(loop_);
    // PipeWire takes over the descriptor here and closes it even when connecting fails, so the
    // branch below must not close it again.
    core_ = pw_context_connect_fd(context_, remoteFd, nullptr, 0);
    if (core_ == nullptr) {
        // Stopping joins the loop's thread, which needs this lock to finish, so the lock is
        // released first.
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
        throw forms::Failure("the screen cast's PipeWire remote cannot be reached");
    }
    for (const std::uint32_t node : nodes) {
        auto stream = std::make_unique<Stream>();
        stream->cast = this;
        stream->stream = pw_stream_new(
            core_, "grab",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        // A node whose stream cannot be made is left out; the cast fails only if none remains.
        if (stream->stream == nullptr) continue;
        // Listening starts before connecting, so that no state or format event is missed.
        pw_stream_add_listener(stream->stream, &stream->listener, &StreamEvents, stream.get());
        std::uint8_t storage[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, storage, sizeof storage);
        const spa_pod* params[] = {grab_pw_format_param(&builder)};
        // PW_STREAM_FLAG_MAP_BUFFERS has PipeWire map the shared memory, which lets process() read
        // the plane through a plain pointer.
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                        PW_STREAM_FLAG_MAP_BUFFERS);
        pw_stream_connect(stream->stream, PW_DIRECTION_INPUT, node, flags, params, 1);
        streams_.push_back(std::move(stream));
    }
    pw_thread_loop_unlock(loop_);
    if (streams_.empty()) fail("the screen cast has no stream grab can read");
}

PipeWireCast::~PipeWireCast() {
    pw_thread_loop_lock(loop_);
    for (auto& stream : streams_) {
        // The listener goes first: destroying a stream takes it to unconnected, which would
        // otherwise reach ended() and be reported as a failure.
        spa_hook_remove(&stream->listener);
        pw_stream_destroy(stream->stream);
    }
    pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

bool PipeWireCast::hasFrame(std::size_t stream) const {
    const std::lock_guard lock(mutex_);
    return stream < streams_.size() && streams_[stream]->hasFrame;
}

bool PipeWireCast::lastFrame(std::size_t stream, capture::Picture& picture) const {
    const std::lock_guard lock(mutex_);
    if (stream >= streams_.size() || !streams_[stream]->hasFrame) return false;
    const capture::Picture& frame = streams_[stream]->frame;
    picture.resize(frame.width(), frame.height());
    // Four bytes a pixel: 1920 x 1080 copies 8294400 bytes. Width is widened before multiplying,
    // so the product is not computed in int.
    std::memcpy(picture.data(), frame.data(),
                static_cast<std::size_t>(frame.width()) * frame.height() * 4);
    return true;
}

std::string PipeWireCast::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void PipeWireCast::fail(const std::string& why) {
    {
        const std::lock_guard lock(mutex_);
        // The first failure wins: later ones neither replace the reason nor notify again.
        if (!failure_.empty()) return;
        failure_ = why;
    }
    // Outside the lock, so that the callback can ask failure() for the reason.
    if (changed_) changed_();
}

void PipeWireCast::frameArrived(bool first) {
    if (first && changed_) changed_();
}

}  // namespace wayland
