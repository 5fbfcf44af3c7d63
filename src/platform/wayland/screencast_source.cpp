/*
 * Turns a running screen cast into a single desktop picture. The constructor starts the portal
 * session, whose answer later reaches started(), which stores the restore token and connects the
 * PipeWire streams. read() runs the event loop until cast_ exists and then until each stream has a
 * frame, copies the last frames out and stitches them at their places. Failures from the portal
 * callback or the PipeWire setup are kept in failure_, so waits end early and later reads fail
 * with the same reason.
 */
#include "platform/wayland/screencast_source.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "forms/failure.h"
#include "platform/wayland/pipewire_cast.h"

namespace wayland {

// Pairs streams and frames by index and stops at the shorter list. Two unplaced frames 1920 and
// 1280 wide get x 0 and 1920, with their pixel size as logical size.
std::vector<LogicalOutput> castPlaces(const std::vector<CastStream>& streams,
                                      const std::vector<capture::Picture>& frames) {
    std::vector<LogicalOutput> places;
    int nextX = 0;
    for (std::size_t i = 0; i < streams.size() && i < frames.size(); ++i) {
        const CastStream& stream = streams[i];
        LogicalOutput place;
        place.pixelWidth = frames[i].width();
        place.pixelHeight = frames[i].height();
        if (stream.placed) {
            place.logicalX = stream.x;
            place.logicalY = stream.y;
            place.logicalWidth = stream.width;
            place.logicalHeight = stream.height;
        } else {
            place.logicalX = nextX;
            place.logicalWidth = place.pixelWidth;
            place.logicalHeight = place.pixelHeight;
        }
        // Tracks the right edge of everything so far, so an unplaced stream after one at x 1920
        // and 1280 wide starts at 3200. The maximum keeps a stream placed further left from
        // pulling it back.
        nextX = std::max(nextX, place.logicalX + place.logicalWidth);
        places.push_back(place);
    }
    return places;
}

namespace {

// Every capture that fails says why once: the status line only says that it failed.
[[noreturn]] void refuse(const std::string& why) {
    std::fprintf(stderr, "grab: no picture from the screen cast: %s\n", why.c_str());
    throw forms::Failure(why);
}

}  // namespace

ScreenCastSource::ScreenCastSource(ScreenCastPortal::Source source, RestoreTokenSlot tokens,
                                   int startWaitMs)
    : tokens_(std::move(tokens)), startWaitMs_(startWaitMs), waker_(std::make_unique<QObject>()) {
    // Built in the body, after tokens_ and waker_ are ready. The callbacks capture this object,
    // which the portal does not outlive.
    portal_ = std::make_unique<ScreenCastPortal>(
        source, tokens_.load(), [this](CastStart cast) { started(std::move(cast)); },
        [this](const std::string& why) {
            failure_ = why;
            std::fprintf(stderr, "grab: no screen cast: %s\n", why.c_str());
        });
}

ScreenCastSource::~ScreenCastSource() {
    // The streams stop before the session closes.
    cast_.reset();
    portal_.reset();
}

void ScreenCastSource::started(CastStart cast) {
    // A token that cannot be stored costs only a dialog in a later run, so the cast goes on.
    if (!tokens_.save(cast.restoreToken)) {
        std::fprintf(stderr, "grab: the screen cast's restore token cannot be stored\n");
    }
    std::vector<std::uint32_t> nodes;
    for (const CastStream& stream : cast.streams) nodes.push_back(stream.node);
    streams_ = std::move(cast.streams);
    // The callback holds a bare pointer, which stays valid because the destructor drops cast_
    // while waker_ still lives.
    QObject* waker = waker_.get();
    try {
        cast_ = std::make_unique<PipeWireCast>(cast.remoteFd, nodes, [waker] {
            // Any posted call wakes a waiting read; it checks again.
            QMetaObject::invokeMethod(waker, [] {}, Qt::QueuedConnection);
        });
    } catch (const forms::Failure& failure) {
        failure_ = failure.what();
        std::fprintf(stderr, "grab: no screen cast: %s\n", failure_.c_str());
    }
}

// A failed setup comes first; otherwise the running cast is asked, since it can break at any later
// time.
std::string ScreenCastSource::failure() const {
    if (!failure_.empty()) return failure_;
    return cast_ ? cast_->failure() : std::string();
}

bool ScreenCastSource::allFramesIn() const {
    if (!cast_) return false;
    for (std::size_t i = 0; i < cast_->streamCount(); ++i) {
        if (!cast_->hasFrame(i)) return false;
    }
    return true;
}

// Rechecks done() after each batch of events. Waiting for more events could block past the
// deadline if none came, so the timer supplies one. With a timeout of 0 the loop does not run at
// all.
void ScreenCastSource::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // ends a wait at the deadline
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
}

void ScreenCastSource::read(capture::Picture& desktop, std::vector<LogicalOutput>& places) {
    // Rounds up to whole seconds: 1500 ms reads as 2 s and 5000 ms as 5 s.
    const auto seconds = [](int ms) { return std::to_string((ms + 999) / 1000) + " s"; };
    // On later reads the condition already holds, so this returns without running the event loop.
    waitUntil([this] { return cast_ || !failure().empty(); }, startWaitMs_);
    if (!failure().empty()) refuse(failure());
    if (!cast_) {
        refuse("the screen share has not started within " + seconds(startWaitMs_) +
               " (is its dialog still open?)");
    }
    waitUntil([this] { return allFramesIn() || !failure().empty(); }, FirstFrameWaitMs);
    if (!failure().empty()) refuse(failure());
    frames_.resize(cast_->streamCount());
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        // One stream without a frame fails the whole read, and desktop is still untouched at that
        // point.
        if (!cast_->lastFrame(i, frames_[i])) {
            refuse("the screen cast has sent no picture within " + seconds(FirstFrameWaitMs));
        }
    }
    places = castPlaces(streams_, frames_);
    const std::vector<PixelRect> rects = desktopRects(places);
    const PixelRect bounds = desktopBounds(rects);
    desktop.resize(bounds.width, bounds.height);
    // Cleared first, because places not covered by a stream would otherwise keep pixels of an
    // earlier read.
    std::fill(desktop.data(), desktop.data() + static_cast<std::size_t>(bounds.width) * bounds.height, 0u);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const capture::Picture& frame = frames_[i];
        // The rows are tightly packed at four bytes a pixel: a frame 1920 wide has a stride of
        // 7680.
        const FrameView view{reinterpret_cast<const std::uint8_t*>(frame.data()), frame.width(),
                             frame.height(), frame.width() * 4, 1, false};
        placeFrame(view, rects[i].x, rects[i].y, desktop);
    }
}

}  // namespace wayland
