// The Linux program on a Wayland session: the main window on Qt's Wayland platform, the
// Wayland services behind it.
#pragma once

#include "platform/qt/program_start.h"

namespace wayland {

// Runs grab until its main window closes; the process's exit status.
int runProgram(int argc, char** argv, qt::ProgramStart& start);

}  // namespace wayland
