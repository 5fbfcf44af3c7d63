// What both Linux back ends do around their main window: the application's defaults before
// the first window, the event loop while the main form is loaded, and the quick end after it.
#pragma once

#include <QRect>
#include <memory>

#include "capture/screen_source.h"
#include "platform/qt/copy_channel.h"
#include "platform/qt/program_start.h"
#include "platform/qt/qt_runtime.h"

namespace app {
class Form1;
}

namespace qt {

// Name, quit policy and font, once the QApplication exists.
void setApplicationDefaults();

QRect toQRect(const capture::WindowRect& rect);

// Shows the main form, serves later starts through channel and runs the event loop until
// the main form unloads (closing the main window ends the program, whatever else is still
// loaded). Returns the loop's status; unloaded tells whether the main form did unload.
int runMainForm(app::Form1& form1, QtRuntime& runtime, const ProgramStart& start,
                CopyChannel* channel, bool& unloaded);

// Once the main form has unloaded, its files are written and the settings saved; what Qt
// tears down after that (such as the thread pool a file dialog's folder model used) kept the
// process alive for up to two seconds with no window left. So the channel is closed (its
// socket removed) and the process ends here.
[[noreturn]] void endAfterUnload(int status, std::unique_ptr<CopyChannel>& channel);

}  // namespace qt
