// The Linux program on an X11 session: the main window on Qt, the X11 services behind it.
#pragma once

namespace x11 {

// Runs grab until its main window closes; the process's exit status.
int runProgram(int argc, char** argv);

}  // namespace x11
