/*
 * Connects to the compositor, binds the globals needed for reading frames, and records what each
 * output says of its name, place, mode and scale. The listeners write straight into the connection
 * and its Output objects, and they run only while events are dispatched, in roundtrip() or
 * dispatchUntil(). places() therefore tells the state as of the last dispatch.
 */
#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "forms/failure.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace wayland {

namespace {

WaylandConnection& self(void* data) { return *static_cast<WaylandConnection*>(data); }
// data is the Output given when the listener was added. Outputs are held by unique_ptr, so this
// address stays good when the vector grows.
Output& out(void* data) { return *static_cast<Output*>(data); }

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) { self(data).globalAdded(registry, name, interface, version); },
    [](void* data, wl_registry*, std::uint32_t name) { self(data).globalRemoved(name); },
};

// The entries are matched to the protocol's events by position. Events of no interest still need
// an empty function, because libwayland aborts on a null entry.
const wl_output_listener outputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
       std::int32_t) {
        // An output may list modes it is not using.
        if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
        out(data).modeWidth = width;
        out(data).modeHeight = height;
    },
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) { out(data).scale = factor > 0 ? factor : 1; },
    [](void* data, wl_output*, const char* name) {
        // Fills only a gap, while the xdg-output name always overwrites, so that one wins
        // whichever comes first.
        if (out(data).place.name.empty()) out(data).place.name = name;
    },
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener xdgOutputListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        out(data).place.logicalX = x;
        out(data).place.logicalY = y;
        // Tells a reported position of 0, 0 from none at all.
        out(data).logicalKnown = true;
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        out(data).place.logicalWidth = width;
        out(data).place.logicalHeight = height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) { out(data).place.name = name; },
    [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

WaylandConnection::WaylandConnection() {
    display_ = wl_display_connect(nullptr);
    if (!display_) throw forms::Failure("cannot connect to the Wayland display");
    registry_ = wl_display_get_registry(display_);
    // Added before the first round trip, which is when the globals are announced.
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then what the outputs say about themselves.
    roundtrip();
    // The outputs are bound while the first round trip is being dispatched, so their own events
    // arrive only in this one.
    roundtrip();
}

// Objects go before the connection that carries them, and each xdg output before the wl_output it
// describes.
WaylandConnection::~WaylandConnection() {
    for (auto& output : outputs_) {
        if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
    }
    if (xdgOutputManager_) zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (shm_) wl_shm_destroy(shm_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandConnection::globalAdded(wl_registry* registry, std::uint32_t name,
                                    const char* interface, std::uint32_t version) {
    const std::string kind = interface;
    if (kind == wl_shm_interface.name) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (kind == zwlr_screencopy_manager_v1_interface.name) {
        // Binds no version above 3, the newest this code asks for, nor above what the compositor
        // offers.
        screencopyVersion_ = std::min<std::uint32_t>(version, 3);
        screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, screencopyVersion_));
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 3)));
        // Globals come in no fixed order. Outputs announced before the manager get their xdg
        // output here, later ones when they are added.
        for (auto& output : outputs_) bindXdgOutput(*output);
    } else if (kind == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->globalName = name;
        output->output = static_cast<wl_output*>(wl_registry_bind(
            registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 4)));
        // The listener keeps the Output's own address; the move into outputs_ below moves only the
        // pointer to it.
        wl_output_add_listener(output->output, &outputListener, output.get());
        bindXdgOutput(*output);
        outputs_.push_back(std::move(output));
    }
}

void WaylandConnection::bindXdgOutput(Output& output) {
    // Returns when the manager has not been announced yet or the output already has its xdg
    // output, so either caller may come first.
    if (!xdgOutputManager_ || output.xdgOutput) return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &xdgOutputListener, &output);
}

void WaylandConnection::globalRemoved(std::uint32_t name) {
    // name is the registry's number for the global, and one that is not an output matches nothing.
    // The proxies are destroyed before the Output is freed, since their listeners point into it.
    std::erase_if(outputs_, [name](const std::unique_ptr<Output>& output) {
        if (output->globalName != name) return false;
        if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
        return true;
    });
}

std::vector<LogicalOutput> WaylandConnection::places() const {
    std::vector<LogicalOutput> places;
    for (const auto& output : outputs_) {
        LogicalOutput place = output->place;
        if (!output->logicalKnown || place.logicalWidth <= 0 || place.logicalHeight <= 0) {
            // Without a usable logical size, the mode divided by the scale serves: 2560x1440 at
            // scale 2 gives 1280x720.
            place.logicalWidth = output->modeWidth / output->scale;
            place.logicalHeight = output->modeHeight / output->scale;
        }
        // Until a frame tells, the output's mode is its size in pixels.
        if (place.pixelWidth <= 0 || place.pixelHeight <= 0) {
            place.pixelWidth = output->modeWidth;
            place.pixelHeight = output->modeHeight;
        }
        places.push_back(place);
    }
    return places;
}

// Returns quietly when the display has no error. A Wayland display error is final, so a check
// before a request also catches an earlier break.
void WaylandConnection::failIfBroken(const char* what) const {
    if (wl_display_get_error(display_) != 0) {
        throw forms::Failure(std::string("the Wayland connection broke ") + what);
    }
}

void WaylandConnection::roundtrip() {
    failIfBroken("before a request");
    if (wl_display_roundtrip(display_) < 0) failIfBroken("in a round trip");
}

// Runs the listeners until done() holds, and throws when timeoutMs passes first. done() has to
// depend on something the listeners change, as nothing else happens in the loop.
void WaylandConnection::dispatchUntil(const std::function<bool()>& done, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so unrelated events do not prolong the wait: of 1000 ms, an event after 400
    // leaves 600.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // Events read earlier have already left the socket, so poll() would not wake for them;
        // they are handled, and done() asked again, before any wait.
        if (wl_display_dispatch_pending(display_) < 0) failIfBroken("while handling events");
        if (done()) return;
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        // Requests still held in the client's buffer must go out before waiting, or the compositor
        // has nothing to answer. The read prepared above must from here on be either carried out
        // or cancelled on each path.
        wl_display_flush(display_);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display_);
            throw forms::Failure("the compositor sent no frame in time");
        }
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            // Only puts the events in the queue; their listeners run at the top of the next pass.
            if (wl_display_read_events(display_) < 0) failIfBroken("while reading events");
        } else {
            wl_display_cancel_read(display_);
            // An interrupted wait goes round again with the time that is left. After a timeout the
            // next pass handles what is queued, then finds the deadline reached and throws there.
            if (ready < 0 && errno != EINTR) throw forms::Failure("cannot wait for the compositor");
        }
    }
}

}  // namespace wayland
