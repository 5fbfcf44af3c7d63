#include "platform/wayland/wayland_program.h"

#include <QApplication>
#include <QFont>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/form1.h"
#include "app/services.h"
#include "platform/qt/caret_rest.h"
#include "platform/qt/ini_settings_store.h"
#include "platform/qt/posix_file_store.h"
#include "platform/qt/qt_pickers.h"
#include "platform/qt/qt_system_about.h"
#include "platform/qt/stop_signals.h"
#include "platform/wayland/selection_overlay.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/wayland_front_buffer.h"
#include "platform/wayland/wayland_input_hooks.h"
#include "platform/wayland/wayland_runtime.h"
#include "platform/wayland/wayland_screen_source.h"

namespace wayland {

int runProgram(int argc, char** argv, qt::ProgramStart& start) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    // Qt aborts when it cannot reach the compositor; asked first, grab says so and ends.
    if (wl_display* probe = wl_display_connect(nullptr)) {
        wl_display_disconnect(probe);
    } else {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "grab: cannot connect to the Wayland display %s\n",
                     name && *name ? name : "wayland-0");
        return 1;
    }
    QApplication application(argc, argv);
    // The channel's notifiers end before the application does.
    const std::unique_ptr<qt::CopyChannel> channel = std::move(start.channel);
    QApplication::setApplicationName(QStringLiteral("grab"));
    QApplication::setDesktopFileName(QStringLiteral("grab"));
    // The process ends when its last form is unloaded, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The layout's captions are measured for a 9 point font.
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    QApplication::setFont(font);
    const qt::CaretRest caretRest;

    try {
        WaylandScreenSource screen;
        if (!screen.whyUnavailable().empty()) {
            std::fprintf(stderr, "grab: no screen source: %s\n", screen.whyUnavailable().c_str());
        }
        if (swaySocketPath().empty()) {
            std::fprintf(stderr,
                         "grab: this desktop tells no program where its windows are: the "
                         "active window cannot be captured (only sway's IPC is known)\n");
        }
        WaylandInputHooks* hooksForOverlay = nullptr;
        SelectionOverlay overlay([&](std::uint32_t message, int x, int y,
                                     Qt::KeyboardModifiers modifiers) {
            if (hooksForOverlay) hooksForOverlay->mouse(message, x, y, modifiers);
        });
        WaylandRuntime runtime(overlay);
        runtime.primaryMonitorPixels = [&screen] {
            const capture::WindowRect m = screen.primaryMonitor();
            return QRect(m.left, m.top, m.right - m.left, m.bottom - m.top);
        };
        WaylandFrontBuffer frontBuffer(screen);
        qt::PosixFileStore files;
        WaylandInputHooks hooks(runtime, screen, overlay);
        hooksForOverlay = &hooks;
        qt::IniSettingsStore store;
        qt::QtPickers pickers;
        qt::QtSystemAbout systemAbout(runtime);
        app::Services services{runtime, screen, frontBuffer, files,
                               hooks,   store,  pickers,     systemAbout};

        app::Form1 form1(services);
        overlay.setStatusText([&form1] { return form1.statusLine().caption(); });
        // Closing the main window ends the program, whatever else is still loaded.
        runtime.onFormUnloaded = [&form1] {
            if (!form1.loaded()) QCoreApplication::quit();
        };
        const auto stopNotifier = qt::closeOnStopSignals(form1);
        form1.show();
        if (!form1.loaded()) return 0;
        start.serve(form1, channel.get());
        return QApplication::exec();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: %s\n", failure.what());
        return 1;
    }
}

}  // namespace wayland
