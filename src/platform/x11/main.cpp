// The Linux program: the main window on Qt, with the X11 services behind it.
#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>

#include "app/form1.h"
#include "app/services.h"
#include "platform/x11/ini_settings_store.h"
#include "platform/x11/posix_file_store.h"
#include "platform/x11/qt_pickers.h"
#include "platform/x11/qt_runtime.h"
#include "platform/x11/qt_system_about.h"
#include "platform/x11/x11_display_check.h"
#include "platform/x11/x11_front_buffer.h"
#include "platform/x11/x11_screen_source.h"
// Last: it brings in Xlib, whose macros clash with names in the headers above.
#include "platform/x11/x11_input_hooks.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt aborts when it cannot reach a display; asked first, grab says so and ends.
    if (!x11::displayReachable()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "grab: cannot open the X display %s\n",
                     name && *name ? name : "(DISPLAY is not set)");
        return 1;
    }
    x11::exitWhenDisplayLost();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("grab"));
    // The process ends when its last form is unloaded, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The layout's captions are measured for a 9 point font.
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    QApplication::setFont(font);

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
        // Closing the main window ends the program, whatever else is still loaded.
        runtime.onFormUnloaded = [&form1] {
            if (!form1.loaded()) QCoreApplication::quit();
        };
        form1.show();
        if (!form1.loaded()) return 0;
        return QApplication::exec();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: %s\n", failure.what());
        return 1;
    }
}
