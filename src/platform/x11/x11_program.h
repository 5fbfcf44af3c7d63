// The Linux program on an X11 session: the main window on Qt, the X11 services behind it.
#pragma once

#include "platform/qt/program_start.h"

namespace x11 {

// Runs grab until its main window closes; the process's exit status.
int runProgram(int argc, char** argv, qt::ProgramStart& start);

}  // namespace x11
