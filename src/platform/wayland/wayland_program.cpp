/*
 * Builds the program's objects in dependency order, runs the main form on them and turns the
 * outcome into an exit status. The overlay comes first, since the runtime and the input hooks both
 * refer to it; the screen source, front buffer and hooks follow, and the form receives them all as
 * one set of services. Pointer events go from the overlay to the hooks, shortcuts go straight to
 * the form. Locals hold each other by reference, so the order of declaration is also what keeps
 * them alive long enough.
 */
#include "platform/wayland/wayland_program.h"

#include <wayland-client.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/form1.h"
#include "app/services.h"
#include "platform/qt/caret_rest.h"
#include "platform/qt/ini_settings_store.h"
#include "platform/qt/main_form_loop.h"
#include "platform/qt/posix_file_store.h"
#include "platform/qt/qt_pickers.h"
#include "platform/qt/qt_system_about.h"
#include "platform/wayland/portal_shortcuts.h"
#include "platform/wayland/restore_token_slot.h"
#include "platform/wayland/selection_overlay.h"
#include "platform/wayland/wayland_front_buffer.h"
#include "platform/wayland/wayland_input_hooks.h"
#include "platform/wayland/wayland_runtime.h"
#include "platform/wayland/wayland_screen_source.h"
#include "settings/form_state.h"

namespace wayland {

int runProgram(int argc, char** argv, qt::ProgramStart& start) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come before
    // it.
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
    std::unique_ptr<qt::CopyChannel> channel = std::move(start.channel);
    qt::setApplicationDefaults();
    const qt::CaretRest caretRest;

    int status = 0;
    bool unloaded = false;
    try {
        // The overlay needs the hooks for its pointer events and the hooks need the overlay to
        // show it. This pointer closes the circle: while it is null, events are dropped.
        WaylandInputHooks* hooksForOverlay = nullptr;
        SelectionOverlay overlay([&](std::uint32_t message, int x, int y,
                                     Qt::KeyboardModifiers modifiers) {
            if (hooksForOverlay) hooksForOverlay->mouse(message, x, y, modifiers);
        });
        WaylandRuntime runtime(overlay);
        qt::IniSettingsStore store;
        const std::string application = settings::ApplicationName(runtime);
        WaylandScreenSource screen(RestoreTokenSlot(store, application, "ScreenCastToken"),
                                   RestoreTokenSlot(store, application, "WindowCastToken"));
        // Not fatal: the window still opens, and a capture fails later with this same reason.
        if (!screen.whyUnavailable().empty()) {
            std::fprintf(stderr, "grab: no screen source: %s\n", screen.whyUnavailable().c_str());
        }
        if (!screen.knowsWindows()) {
            std::fprintf(stderr,
                         "grab: this desktop tells no program where its windows are: the "
                         "active window cannot be captured (only sway's IPC, KWin's scripting "
                         "and a window shared through the ScreenCast portal are known)\n");
        }
        runtime.primaryMonitorPixels = [&screen] { return qt::toQRect(screen.primaryMonitor()); };
        WaylandFrontBuffer frontBuffer(screen);
        qt::PosixFileStore files;
        WaylandInputHooks hooks(runtime, screen, overlay);
        hooksForOverlay = &hooks;
        qt::QtPickers pickers;
        qt::QtSystemAbout systemAbout(runtime);
        app::Services services{runtime, screen, frontBuffer, files,
                               hooks,   store,  pickers,     systemAbout};

        app::Form1 form1(services);
        overlay.setStatusText([&form1] { return form1.statusLine().caption(); });
        // Only "region" is told apart; every other id toggles.
        PortalShortcuts shortcuts([&form1](const std::string& id) {
            form1.perform(id == "region" ? app::Action::Region : app::Action::Toggle);
        });
        shortcuts.start();
        status = qt::runMainForm(form1, runtime, start, channel.get(), unloaded);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab: %s\n", failure.what());
        return 1;
    }
    // This stands after the try block so that the form, the hooks and the other objects made there
    // are already destroyed, while the application and the channel still exist.
    if (unloaded) qt::endAfterUnload(status, channel);
    return status;
}

}  // namespace wayland
