/*
 * Runs the program on X11 from the display checks to the exit status. The display is tested first,
 * then the Qt application is made, and only then the handlers for a lost display, the services and
 * the main form. The services are locals of the try block, declared before the form, so they
 * outlive it. The form's loop gives the status, and a failure on the way is printed and gives 1.
 */
#include "platform/x11/x11_program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/form1.h"
#include "app/services.h"
#include "platform/qt/caret_rest.h"
#include "platform/qt/ini_settings_store.h"
#include "platform/qt/main_form_loop.h"
#include "platform/qt/posix_file_store.h"
#include "platform/qt/qt_pickers.h"
#include "platform/qt/qt_runtime.h"
#include "platform/qt/qt_system_about.h"
#include "platform/x11/x11_display_check.h"
#include "platform/x11/x11_front_buffer.h"
#include "platform/x11/x11_screen_source.h"
#include "platform/x11/x11_window_manager.h"
#include "settings/form_state.h"
// Last: it brings in Xlib, whose macros clash with names in the headers above.
#include "platform/x11/x11_input_hooks.h"

namespace x11 {
namespace {

// Clears the save for a lost display when the program leaves the scope of the main window.
struct SaveOnDisplayLost {
    explicit SaveOnDisplayLost(std::function<void()> save) {
        setSaveOnDisplayLost(std::move(save));
    }
    ~SaveOnDisplayLost() { setSaveOnDisplayLost(nullptr); }
};

}  // namespace

int runProgram(int argc, char** argv, qt::ProgramStart& start) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt aborts when it cannot reach a display; asked first, grab says so and ends.
    if (!displayReachable()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "grab: cannot open the X display %s\n",
                     name && *name ? name : "(DISPLAY is not set)");
        return 1;
    }
    // Must come before QApplication, as the toolkit crashes on the screens this refuses.
    if (const std::string problem = unsupportedScreen(); !problem.empty()) {
        std::fprintf(stderr, "grab: %s\n", problem.c_str());
        return 1;
    }

    QApplication application(argc, argv);
    // The channel's notifiers end before the application does.
    std::unique_ptr<qt::CopyChannel> channel = std::move(start.channel);
    exitWhenDisplayLost();
    qt::setApplicationDefaults();
    const qt::CaretRest caretRest;

    // Both are declared outside the try block because they are read after the form and the
    // services have been destroyed.
    int status = 0;
    bool unloaded = false;
    try {
        qt::QtRuntime runtime;
        runtime.raiseThroughDesktop = activateThroughWindowManager;
        X11ScreenSource screen;
        runtime.primaryMonitorPixels = [&screen] { return qt::toQRect(screen.primaryMonitor()); };
        runtime.placeInDevicePixels = placeInXPixels;
        X11FrontBuffer frontBuffer;
        qt::PosixFileStore files;
        // The connection passed in only names the display; the hooks open another for their own
        // events.
        X11InputHooks hooks(XConnection::open());
        qt::IniSettingsStore store;
        qt::QtPickers pickers;
        qt::QtSystemAbout systemAbout(runtime);
        app::Services services{runtime, screen, frontBuffer, files,
                               hooks,   store,  pickers,     systemAbout};

        app::Form1 form1(services);
        // Declared after the form and the store it refers to, so it is destroyed first and the
        // save is cleared while both still exist.
        const SaveOnDisplayLost saveOnDisplayLost([&] {
            if (form1.loaded()) {
                settings::SaveFormState(form1, store, settings::ApplicationName(runtime));
            }
        });
        status = qt::runMainForm(form1, runtime, start, channel.get(), unloaded);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: %s\n", failure.what());
        return 1;
    }
    // Reached only without an exception, and after the block's destructors have run.
    if (unloaded) qt::endAfterUnload(status, channel);
    return status;
}

}  // namespace x11
