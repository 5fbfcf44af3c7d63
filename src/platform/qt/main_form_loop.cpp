/*
 * Takes the main form from the application's defaults to the end of the process. runMainForm shows
 * the form, starts serving and stays in the event loop until the unload hook quits it. Its
 * unloaded flag tells the caller whether the state that endAfterUnload expects has been reached.
 */
#include "platform/qt/main_form_loop.h"

#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>

#include "app/form1.h"
#include "platform/qt/stop_signals.h"

namespace qt {

void setApplicationDefaults() {
    QApplication::setApplicationName(QStringLiteral("grab"));
    QApplication::setDesktopFileName(QStringLiteral("grab"));
    // The process ends when its last form is unloaded, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The layout's captions are measured for a 9 point font.
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    QApplication::setFont(font);
}

QRect toQRect(const capture::WindowRect& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

int runMainForm(app::Form1& form1, QtRuntime& runtime, const ProgramStart& start,
                CopyChannel* channel, bool& unloaded) {
    unloaded = false;
    // The hook tests form1 itself, so the unloading of another form leaves the loop running.
    runtime.onFormUnloaded = [&form1] {
        if (!form1.loaded()) QCoreApplication::quit();
    };
    const auto stopNotifier = closeOnStopSignals(form1);
    form1.show();
    // The form can unload while it is being shown; a quit before exec has no effect, so the loop
    // must not be entered then.
    if (!form1.loaded()) {
        unloaded = true;
        return 0;
    }
    start.serve(form1, channel);
    const int status = QApplication::exec();
    unloaded = !form1.loaded();
    return status;
}

void endAfterUnload(int status, std::unique_ptr<CopyChannel>& channel) {
    channel.reset();
    // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output is
    // written here.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace qt
