// The desktop as a ScreenCast portal session shows it: one session for the program's life,
// its streams consumed in-process, each stream's last frame stitched at the place the portal
// gives. The restore token the portal hands out is kept so later runs need no dialog.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/picture.h"
#include "platform/wayland/output_layout.h"
#include "platform/wayland/restore_token_slot.h"
#include "platform/wayland/screencast_portal.h"

namespace wayland {

class PipeWireCast;

class ScreenCastSource {
  public:
    // Once the share has started, a capture before the first frames waits this long for them.
    static constexpr int FirstFrameWaitMs = 5000;

    // Starts the session at once; the desktop may show its share dialog meanwhile. A capture
    // while the share has not started yet waits up to startWaitMs for it.
    ScreenCastSource(ScreenCastPortal::Source source, RestoreTokenSlot tokens, int startWaitMs);
    ~ScreenCastSource();

    // Why the cast cannot give pictures (refused, cancelled, broken); empty while it can.
    std::string failure() const;

    // Fills desktop with every stream's last frame at its place and places with where each
    // stream lies. Before the share has started and before a stream's first frame the event
    // loop runs (without user input) for the waits above; then, or when the cast fails,
    // fails (forms::Failure) with one line on standard error.
    void read(capture::Picture& desktop, std::vector<LogicalOutput>& places);

  private:
    void started(CastStart cast);
    bool allFramesIn() const;
    // Runs the event loop until done() holds or timeoutMs pass.
    static void waitUntil(const std::function<bool()>& done, int timeoutMs);

    RestoreTokenSlot tokens_;
    int startWaitMs_;
    std::unique_ptr<QObject> waker_;  // posts PipeWire's news to the event loop
    std::unique_ptr<ScreenCastPortal> portal_;
    std::unique_ptr<PipeWireCast> cast_;
    std::vector<CastStream> streams_;
    std::string failure_;
    std::vector<capture::Picture> frames_;
};

// Where each stream's frame lies: the portal's logical place, else side by side from the left.
std::vector<LogicalOutput> castPlaces(const std::vector<CastStream>& streams,
                                      const std::vector<capture::Picture>& frames);

}  // namespace wayland
