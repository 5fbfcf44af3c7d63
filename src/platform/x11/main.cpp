// The Linux program: the main window on Qt, with the X11 services behind it.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/form1.h"
#include "app/services.h"
#include "platform/x11/caret_rest.h"
#include "platform/x11/ini_settings_store.h"
#include "platform/x11/posix_file_store.h"
#include "platform/x11/qt_pickers.h"
#include "platform/x11/qt_runtime.h"
#include "platform/x11/qt_system_about.h"
#include "platform/x11/x11_display_check.h"
#include "platform/x11/x11_front_buffer.h"
#include "platform/x11/x11_screen_source.h"
#include "settings/form_state.h"
// Last: it brings in Xlib, whose macros clash with names in the headers above.
#include "platform/x11/x11_input_hooks.h"

namespace {

// SIGTERM and SIGINT reach the event loop through a pipe: the handler only writes a byte,
// and the main window is closed from the loop, as its close button does.
int stopPipe[2] = {-1, -1};

void stopRequested(int signal) {
    const int saved = errno;
    [[maybe_unused]] const auto written = write(stopPipe[1], &signal, 1);
    // A second signal ends grab at once, should the orderly close hang.
    std::signal(signal, SIG_DFL);
    errno = saved;
}

void closeOnStopSignals(forms::Form& form, QSocketNotifier& notifier) {
    QObject::connect(&notifier, &QSocketNotifier::activated, [&form] {
        char byte = 0;
        while (read(stopPipe[0], &byte, 1) > 0) {
        }
        if (form.loaded()) form.userClose();
    });
    struct sigaction action {};
    action.sa_handler = stopRequested;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Clears the save for a lost display when main leaves the scope of the main window.
struct SaveOnDisplayLost {
    explicit SaveOnDisplayLost(std::function<void()> save) {
        x11::setSaveOnDisplayLost(std::move(save));
    }
    ~SaveOnDisplayLost() { x11::setSaveOnDisplayLost(nullptr); }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt aborts when it cannot reach a display; asked first, grab says so and ends.
    if (!x11::displayReachable()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "grab: cannot open the X display %s\n",
                     name && *name ? name : "(DISPLAY is not set)");
        return 1;
    }

    QApplication application(argc, argv);
    x11::exitWhenDisplayLost();
    QApplication::setApplicationName(QStringLiteral("grab"));
    // The process ends when its last form is unloaded, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The layout's captions are measured for a 9 point font.
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    QApplication::setFont(font);
    const x11::CaretRest caretRest;

    try {
        x11::QtRuntime runtime;
        x11::X11ScreenSource screen;
        x11::X11FrontBuffer frontBuffer;
        x11::PosixFileStore files;
        x11::X11InputHooks hooks(x11::XConnection::open());
        x11::IniSettingsStore store;
        x11::QtPickers pickers;
        x11::QtSystemAbout systemAbout(runtime);
        app::Services services{runtime, screen, frontBuffer, files,
                               hooks,   store,  pickers,     systemAbout};

        app::Form1 form1(services);
        const SaveOnDisplayLost saveOnDisplayLost([&] {
            if (form1.loaded()) {
                settings::SaveFormState(form1, store, settings::ApplicationName(runtime));
            }
        });
        // Closing the main window ends the program, whatever else is still loaded.
        runtime.onFormUnloaded = [&form1] {
            if (!form1.loaded()) QCoreApplication::quit();
        };
        if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error("cannot make the pipe for stop signals");
        }
        QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
        closeOnStopSignals(form1, stopNotifier);
        form1.show();
        if (!form1.loaded()) return 0;
        return QApplication::exec();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: %s\n", failure.what());
        return 1;
    }
}
