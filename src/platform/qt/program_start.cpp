/*
 * Decides whether this start ends with a message, hands its action to a running copy or goes on to
 * the back end. startProgram reads the command line before it claims the channel, so a request for
 * help or a usage error never reaches a running copy. The back end gets the action and the channel
 * in a ProgramStart, whose serve puts both to work.
 */
#include "platform/qt/program_start.h"

#include <QTimer>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "app/form1.h"

namespace qt {

void ProgramStart::serve(app::Form1& form1, CopyChannel* channel) const {
    if (channel) channel->serve([&form1](app::Action asked) { form1.perform(asked); });
    // Copied because the timer's callback runs after serve has returned.
    const app::Action own = action;
    QTimer::singleShot(0, [&form1, own] {
        // The form may have unloaded before the event loop gets to this callback.
        if (form1.loaded()) form1.performAtStart(own);
    });
}

int startProgram(int argc, char** argv, const std::string& session, const BackEnd& run) {
    // Skips the program's name; an argc of 0 gives an empty list instead of a range that starts
    // past its end.
    const app::CommandLine line =
        app::parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.outcome == app::CommandLine::Outcome::Error) {
        std::fprintf(stderr, "grab: %s\n", line.error.c_str());
        return app::kUsageStatus;
    }
    if (line.outcome == app::CommandLine::Outcome::Help) {
        std::fputs(app::helpText().c_str(), stdout);
        return 0;
    }
    ProgramStart start;
    start.action = line.action;
    try {
        CopyChannel::Claim claim = CopyChannel::claim(channelPath(session), line.action);
        if (claim.handedOver) return 0;
        start.channel = std::move(claim.channel);
    } catch (const CopyChannel::NoAnswer& failure) {
        std::fprintf(stderr, "grab: %s\n", failure.what());
        // NoAnswer ends this start, while a plain runtime_error below goes on to run with a null
        // channel.
        return 1;
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "grab: %s; this copy runs on its own\n", failure.what());
    }
    return run(argc, argv, start);
}

}  // namespace qt
