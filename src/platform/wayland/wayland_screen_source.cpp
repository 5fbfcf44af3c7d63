#include "platform/wayland/wayland_screen_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "forms/failure.h"
#include "platform/wayland/kwin_screenshot.h"
#include "platform/wayland/kwin_windows.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/screencast_source.h"
#include "platform/wayland/screencopy_reader.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/sway_tree.h"
#include "platform/wayland/wayland_connection.h"

namespace wayland {

namespace {

// GRAB_SCREEN_SOURCE narrows the probe, for a desktop whose first source misbehaves:
// "screencopy", "screencast" or "screenshot" alone, or "portal" for either portal.
struct AskedSources {
    bool screencopy = true;
    bool screencast = true;
    bool screenshot = true;
};

AskedSources askedSources() {
    const char* asked = std::getenv("GRAB_SCREEN_SOURCE");
    const std::string name = asked ? asked : "";
    if (name == "screencopy") return {true, false, false};
    if (name == "portal") return {false, true, true};
    if (name == "screencast") return {false, true, false};
    if (name == "screenshot") return {false, false, true};
    return {};
}

// The part of source at (x0, y0) of width x height; what lies outside it is black.
void copyPart(const capture::Picture& source, std::int64_t x0, std::int64_t y0, int width,
              int height, capture::Picture& picture) {
    picture.resize(width, height);
    for (int row = 0; row < height; ++row) {
        std::uint32_t* to = picture.row(row);
        std::fill(to, to + width, 0u);
        const std::int64_t y = y0 + row;
        if (y < 0 || y >= source.height()) continue;
        const std::int64_t from = std::max<std::int64_t>(x0, 0);
        const std::int64_t until = std::min<std::int64_t>(x0 + width, source.width());
        if (from >= until) continue;
        std::memcpy(to + (from - x0), source.row(static_cast<int>(y)) + from,
                    static_cast<std::size_t>(until - from) * 4);
    }
}

}  // namespace

WaylandScreenSource::WaylandScreenSource(RestoreTokenSlot tokens, RestoreTokenSlot windowTokens)
    : windowTokens_(std::move(windowTokens)), swaySocket_(swaySocketPath()) {
    if (swaySocket_.empty() && KWinWindows::offered()) kwinWindows_ = std::make_unique<KWinWindows>();
    try {
        connection_ = std::make_unique<WaylandConnection>();
    } catch (const std::exception& failure) {
        unavailable_ = failure.what();
        return;
    }
    const AskedSources asked = askedSources();
    if (connection_->screencopy() && asked.screencopy) {
        reader_ = std::make_unique<ScreencopyReader>(*connection_);
        return;
    }
    // KWin's own interface needs no dialog, unlike the portals in front of it; the Screenshot
    // portal stays ready behind it for a grab that KWin refuses.
    if (asked.screencopy && KWinScreenshot::offered()) {
        kwinScreenshot_ = std::make_unique<KWinScreenshot>();
        if (asked.screenshot && PortalScreenshot::offered()) {
            portal_ = std::make_unique<PortalScreenshot>();
        }
        return;
    }
    // Both portals are behind one bus name; whether it offers a ScreenCast that works shows
    // only once its session starts, so the Screenshot portal stays ready behind it.
    if ((asked.screencast || asked.screenshot) && PortalScreenshot::offered()) {
        if (asked.screencast) {
            cast_ = std::make_unique<ScreenCastSource>(ScreenCastPortal::Source::Monitor,
                                                       std::move(tokens),
                                                       ScreenCastSource::FirstFrameWaitMs);
            windowCastOffered_ = !knowsWindows();
            // A window shared before comes back without a dialog.
            if (windowCastOffered_ && !windowTokens_.load().empty()) startWindowCast();
        }
        if (asked.screenshot) portal_ = std::make_unique<PortalScreenshot>();
        return;
    }
    unavailable_ = "this compositor offers no screen source grab can use (no wlr-screencopy, "
                   "no KWin screenshot interface, no ScreenCast or Screenshot portal)";
}

WaylandScreenSource::~WaylandScreenSource() = default;

std::vector<PixelRect> portalRects(std::vector<LogicalOutput> places, int width, int height) {
    int logicalRight = 0;
    int logicalLeft = places.empty() ? 0 : places.front().logicalX;
    for (const LogicalOutput& place : places) {
        logicalLeft = std::min(logicalLeft, place.logicalX);
        logicalRight = std::max(logicalRight, place.logicalX + place.logicalWidth);
    }
    if (places.empty() || logicalRight <= logicalLeft) return {PixelRect{0, 0, width, height}};
    // One picture of the whole layout: every output at its share of it.
    const double ratio = static_cast<double>(width) / (logicalRight - logicalLeft);
    for (LogicalOutput& place : places) {
        place.pixelWidth = static_cast<int>(std::lround(place.logicalWidth * ratio));
        place.pixelHeight = static_cast<int>(std::lround(place.logicalHeight * ratio));
    }
    return desktopRects(places);
}

void WaylandScreenSource::readCast() {
    std::vector<LogicalOutput> places;
    cast_->read(desktop_, places);
    rects_ = desktopRects(places);
    // The streams' places name no output; the overlay finds each by its place in the layout.
    connection_->roundtrip();
    const std::vector<LogicalOutput> outputs = connection_->places();
    for (LogicalOutput& place : places) {
        for (const LogicalOutput& output : outputs) {
            if (output.logicalX == place.logicalX && output.logicalY == place.logicalY) {
                place.name = output.name;
            }
        }
    }
    placesAtRead_ = places;
}

void WaylandScreenSource::readDesktop() {
    if (reader_) {
        reader_->read(desktop_, rects_);
    } else if (cast_ && (cast_->failure().empty() || !portal_)) {
        try {
            readCast();
        } catch (const forms::Failure&) {
            // A session that failed meanwhile leaves the Screenshot portal, if there is one.
            if (!portal_ || cast_->failure().empty()) throw;
            readDesktop();
            return;
        }
        names_.clear();
        for (const LogicalOutput& place : placesAtRead_) names_.push_back(place.name);
        return;
    } else if (kwinScreenshot_ || portal_) {
        if (kwinScreenshot_) {
            readKWinScreenshot();
        } else {
            portal_->read(desktop_);
        }
        connection_->roundtrip();
        rects_ = portalRects(connection_->places(), desktop_.width(), desktop_.height());
    } else {
        throw forms::Failure(unavailable_);
    }
    placesAtRead_ = connection_->places();
    names_.clear();
    for (const LogicalOutput& place : placesAtRead_) names_.push_back(place.name);
}

void WaylandScreenSource::readKWinScreenshot() {
    try {
        kwinScreenshot_->read(desktop_);
    } catch (const forms::Failure& failure) {
        if (!kwinScreenshot_->refused() || !portal_) throw;
        // A grab that was not installed with its desktop entry: said once, then the portal.
        std::fprintf(stderr, "grab: %s; the Screenshot portal is asked instead\n", failure.what());
        kwinScreenshot_.reset();
        portal_->read(desktop_);
    }
}

void WaylandScreenSource::readIfNeeded() {
    if (!rects_.empty()) return;
    if (reader_ || kwinScreenshot_) return readDesktop();
    if (!connection_) throw forms::Failure(unavailable_);
    // A portal's picture can be seconds away (a share not yet granted, a portal still
    // starting): the outputs' layout is known without one.
    connection_->roundtrip();
    placesAtRead_ = connection_->places();
    rects_ = desktopRects(placesAtRead_);
    names_.clear();
    for (const LogicalOutput& place : placesAtRead_) names_.push_back(place.name);
}

const std::vector<PixelRect>& WaylandScreenSource::outputRects() {
    forms::goOn([&] { readIfNeeded(); });
    return rects_;
}

PixelRect WaylandScreenSource::desktopBounds() { return wayland::desktopBounds(outputRects()); }

void WaylandScreenSource::freeze() {
    readDesktop();
    frozen_ = true;
}

void WaylandScreenSource::thaw() { frozen_ = false; }

capture::WindowRect WaylandScreenSource::primaryMonitor() {
    const auto& rects = outputRects();
    if (rects.empty()) return {};
    std::size_t primary = 0;
    for (std::size_t i = 0; i < placesAtRead_.size() && i < rects.size(); ++i) {
        if (placesAtRead_[i].logicalX == 0 && placesAtRead_[i].logicalY == 0) primary = i;
    }
    const PixelRect& r = rects[primary];
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

capture::WindowRect WaylandScreenSource::virtualScreen() {
    readIfNeeded();
    const PixelRect bounds = wayland::desktopBounds(rects_);
    return {0, 0, bounds.width, bounds.height};
}

bool WaylandScreenSource::knowsWindows() const {
    return !swaySocket_.empty() || kwinWindows_ || windowCastOffered_;
}

void WaylandScreenSource::startWindowCast() {
    windowCast_ = std::make_unique<ScreenCastSource>(ScreenCastPortal::Source::Window,
                                                     windowTokens_, WindowPickWaitMs);
}

void WaylandScreenSource::readSharedWindow() {
    // A share that ended (refused, its window closed) is asked for again.
    if (windowCast_ && !windowCast_->failure().empty()) windowCast_.reset();
    if (!windowCast_) startWindowCast();
    std::vector<LogicalOutput> places;
    windowCast_->read(sharedWindow_, places);
}

forms::NativeHandle WaylandScreenSource::foregroundWindow() {
    if (kwinWindows_) {
        std::optional<KWinWindow> window;
        forms::goOn([&] { window = kwinWindows_->active(); });
        return window ? kwinWindows_->handleOf(window->id) : 0;
    }
    if (windowCastOffered_) return SharedWindowHandle;
    if (swaySocket_.empty()) return 0;
    std::optional<SwayWindow> window;
    forms::goOn([&] { window = focusedWindow(swayRequest(swaySocket_, SwayGetTree)); });
    return window ? static_cast<forms::NativeHandle>(window->id) : 0;
}

std::optional<SwayWindow> WaylandScreenSource::findWindow(forms::NativeHandle window) {
    if (kwinWindows_) {
        const std::optional<KWinWindow> found = kwinWindows_->byHandle(window);
        if (!found) return std::nullopt;
        // KWin places windows in logical units; the picture is in device pixels.
        readIfNeeded();
        return SwayWindow{window, toDesktopPixels(found->outer, placesAtRead_, rects_),
                          toDesktopPixels(found->content, placesAtRead_, rects_)};
    }
    if (swaySocket_.empty()) throw forms::Failure("this desktop tells no program where its windows are");
    return windowById(swayRequest(swaySocket_, SwayGetTree), window);
}

capture::WindowRect WaylandScreenSource::windowRect(forms::NativeHandle window) {
    if (window == DesktopHandle) {
        const PixelRect bounds = desktopBounds();
        return {0, 0, bounds.width, bounds.height};
    }
    if (window == SharedWindowHandle && windowCastOffered_) {
        // Read here for the copy that follows; a later copy reads a fresh frame.
        sharedWindowRead_ = forms::goOn([&] { readSharedWindow(); });
        if (!sharedWindowRead_) return {};
        return {0, 0, sharedWindow_.width(), sharedWindow_.height()};
    }
    if (window <= 0 || !knowsWindows()) return {};
    std::optional<SwayWindow> found;
    forms::goOn([&] { found = findWindow(window); });
    return found ? found->outer : capture::WindowRect{};
}

void WaylandScreenSource::copy(forms::NativeHandle window, capture::DcKind dc, int left, int top,
                               int width, int height, capture::Picture& picture) {
    if (window == SharedWindowHandle && windowCastOffered_) {
        // The shared window's frame is its whole surface: both kinds of DC read it.
        if (!sharedWindowRead_) readSharedWindow();
        sharedWindowRead_ = false;
        copyPart(sharedWindow_, left, top, width, height, picture);
        return;
    }
    std::int64_t originX = 0;
    std::int64_t originY = 0;
    if (window != DesktopHandle) {
        const std::optional<SwayWindow> found = findWindow(window);
        if (!found) throw forms::Failure("the window is gone");
        const capture::WindowRect& dcRect = dc == capture::DcKind::Window ? found->outer : found->content;
        originX = dcRect.left;
        originY = dcRect.top;
    }
    if (!frozen_) readDesktop();
    copyPart(desktop_, originX + left, originY + top, width, height, picture);
}

}  // namespace wayland
