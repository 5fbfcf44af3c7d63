// A start of the Linux program before its back end runs: the command line read, and the
// action handed to the copy already running in the session, if there is one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "platform/qt/copy_channel.h"

namespace app {
class Form1;
}

namespace qt {

struct ProgramStart {
    app::Action action = app::Action::Show;
    // Null when the channel could not be made: this copy then runs on its own. The back end
    // takes it over and ends it before its application object.
    std::unique_ptr<CopyChannel> channel;

    // Once the main window is shown: later starts are served through channel (if any), and
    // this start's own action is done from the event loop.
    void serve(app::Form1& form1, CopyChannel* channel) const;
};

using BackEnd = std::function<int(int argc, char** argv, ProgramStart& start)>;

// Runs the back end unless the command line asks only for help, is wrong (one line on
// stderr, status 2), or a running copy on the same display (session, e.g. "x11-:0") takes
// the action (status 0).
int startProgram(int argc, char** argv, const std::string& session, const BackEnd& run);

}  // namespace qt
