// The screen's own pixels for tests on wlroots compositors: one screencopy frame of the
// output named on the command line, written to standard output as a binary PPM. grim draws
// its picture at the logical size times its scale, which at 1.5 or 1.75 is not a whole number
// of pixels: it resamples what the output shows. This reads the frame as the output holds it.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

// Connects to the compositor, finds the output by name, has one frame of it copied into shared
// memory and prints that as RGB bytes, top row first. Control runs through Wayland events: the
// registry callback fills the globals, the output callback fills the names, and the frame
// callbacks fill a Frame while main dispatches until it is done. The globals must be bound and the
// names received before a capture can be asked for. A wrong argument count exits with 2, any
// failure reported after that with 1.
struct NamedOutput {
    wl_output* output = nullptr;
    std::string name;
};

// Shared by main and the frame callbacks, which get it as their data pointer. done ends main's
// loop on success and on failure alike, so whatever sets failed must set done too.
struct Frame {
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool described = false, yInverted = false, done = false, failed = false;
    wl_shm* shm = nullptr;
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
};

// Stays null when the compositor offers no such global, or for screencopy one that is too old;
// main checks before use.
wl_shm* shm = nullptr;
zwlr_screencopy_manager_v1* screencopy = nullptr;
// Held by pointer because each listener keeps the address of its NamedOutput, which must not move
// when the vector grows.
std::vector<std::unique_ptr<NamedOutput>> outputs;

// Entries follow the protocol's event order. Events of no interest still need a function, since
// libwayland aborts on a null one.
const wl_output_listener outputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, wl_output*) {},
    [](void*, wl_output*, std::int32_t) {},
    [](void* data, wl_output*, const char* name) { static_cast<NamedOutput*>(data)->name = name; },
    [](void*, wl_output*, const char*) {},
};

// Binds just the versions this program relies on: wl_output names its output from version 4, and
// screencopy sends the event that starts the copy from version 3. Older globals are passed over,
// so main reports them as missing.
void globalAdded(void*, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version) {
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               version >= 3) {
        screencopy = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 3));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 4) {
        auto output = std::make_unique<NamedOutput>();
        output->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4));
        wl_output_add_listener(output->output, &outputListener, output.get());
        outputs.push_back(std::move(output));
    }
}

const wl_registry_listener registryListener = {globalAdded,
                                               [](void*, wl_registry*, std::uint32_t) {}};

Frame& frameOf(void* data) { return *static_cast<Frame*>(data); }

// Gives the compositor a shared buffer of the described size and asks for the copy. The request is
// only queued here; main's next dispatch sends it, and a later event tells the outcome.
void copy(Frame& f, zwlr_screencopy_frame_v1* frame) {
    const std::size_t size = static_cast<std::size_t>(f.stride) * f.height;
    const int fd = memfd_create("screencopy-frame", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // No copy was requested, so no event would come to end main's loop.
        f.failed = f.done = true;
        return;
    }
    f.memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_shm_pool* pool = wl_shm_create_pool(f.shm, fd, static_cast<std::int32_t>(size));
    // The mapping and the pool request no longer need this descriptor.
    close(fd);
    f.buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(f.width),
                                         static_cast<std::int32_t>(f.height),
                                         static_cast<std::int32_t>(f.stride), f.format);
    // The buffer keeps the pool's memory alive, so the pool itself can go at once.
    wl_shm_pool_destroy(pool);
    zwlr_screencopy_frame_v1_copy(frame, f.buffer);
}

// In protocol order: buffer description, flags, ready, failed, damage, dmabuf description, end of
// descriptions. The copy starts at the last of these, and ready or failed then ends it.
const zwlr_screencopy_frame_v1_listener frameListener = {
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
        Frame& f = frameOf(data);
        // Filled by position, so it must follow the order of Frame's fields. shm is carried over
        // because copy needs it.
        f = Frame{format, width, height, stride,  true,   false,
                  false,  false, f.shm,  nullptr, nullptr};
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        frameOf(data).yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        frameOf(data).done = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { frameOf(data).failed = frameOf(data).done = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1* frame) {
        Frame& f = frameOf(data);
        // No shared-memory description came, so there is no size or format to make a buffer from.
        if (!f.described) {
            f.failed = f.done = true;
            return;
        }
        copy(f, frame);
    },
};

// The pixel at x of a row, as R, G, B; the 32-bit formats screencopy gives in shared memory.
bool rgb(std::uint32_t format, std::uint32_t word, unsigned char* out) {
    switch (format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            // Storing into unsigned char keeps the low 8 bits: 0x00112233 gives 0x11, 0x22, 0x33,
            // and the top byte, alpha or unused, is dropped.
            out[0] = word >> 16, out[1] = word >> 8, out[2] = word;
            return true;
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            out[0] = word, out[1] = word >> 8, out[2] = word >> 16;
            return true;
        default:
            return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screencopy_frame OUTPUT-NAME\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "screencopy_frame: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // The first roundtrip brings the globals and sends the binds; the second brings the events of
    // the bound outputs, their names among them. With one alone no name would match.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    const NamedOutput* wanted = nullptr;
    for (const auto& output : outputs) {
        if (output->name == argv[1]) wanted = output.get();
    }
    if (!shm || !screencopy || !wanted) {
        std::fprintf(stderr, "screencopy_frame: no screencopy or no output %s\n", argv[1]);
        return 1;
    }
    Frame f;
    f.shm = shm;
    // The 0 leaves the mouse pointer out of the frame.
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(screencopy, 0, wanted->output);
    zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, &f);
    // Each dispatch also sends queued requests, including the copy asked for inside a callback.
    while (!f.done) {
        if (wl_display_dispatch(display) < 0) return 1;
    }
    if (f.failed) {
        std::fprintf(stderr, "screencopy_frame: the compositor did not copy the frame\n");
        return 1;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(f.width) * f.height * 3);
    for (std::uint32_t y = 0; y < f.height; ++y) {
        // An inverted frame holds its bottom row first: at height 1080, output row 0 is read from
        // row 1079.
        const std::uint32_t row = f.yInverted ? f.height - 1 - y : y;
        // Steps by stride, not by width * 4, since rows may be padded.
        const auto* words = reinterpret_cast<const std::uint32_t*>(
            static_cast<const unsigned char*>(f.memory) + static_cast<std::size_t>(row) * f.stride);
        for (std::uint32_t x = 0; x < f.width; ++x) {
            if (!rgb(f.format, words[x],
                     &pixels[(static_cast<std::size_t>(y) * f.width + x) * 3])) {
                std::fprintf(stderr, "screencopy_frame: unknown pixel format %08x\n", f.format);
                return 1;
            }
        }
    }
    // Printed only after every pixel has been converted, so an unknown format leaves standard
    // output empty.
    std::printf("P6\n%u %u\n255\n", f.width, f.height);
    std::fwrite(pixels.data(), 1, pixels.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
