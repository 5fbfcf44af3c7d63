/*
 * Tests the X display before the toolkit starts and ends the program when the connection is lost
 * later. Each test opens a connection of its own and closes it again. A loss is noticed either by
 * Xlib's I/O error handler or by a warning from the toolkit, and both paths meet in one ending
 * that runs the registered save, prints a line and exits with status 1.
 */
#include "platform/x11/x11_display_check.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

// Last: Xlib's macros clash with the toolkit's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11 {
namespace {

std::function<void()>& saveOnLoss() {
    static std::function<void()> save;
    return save;
}

QtMessageHandler& toolkitHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

[[noreturn]] void endForLostDisplay() {
    // The toolkit's connection and Xlib's may both notice: the first one ends the program.
    static std::mutex ending;
    // Never unlocked: another thread that notices the loss waits here until _Exit ends the
    // process, so the save runs once.
    ending.lock();
    bool saved = false;
    if (auto save = std::exchange(saveOnLoss(), nullptr)) {
        try {
            save();
            saved = true;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "grab: the X display was lost; settings not saved: %s\n",
                         failure.what());
            std::_Exit(1);
        }
    }
    std::fputs(saved ? "grab: the X display was lost; settings saved, grab ends\n"
                     : "grab: the X display was lost; grab ends\n",
               stderr);
    // _Exit skips destructors and exit handlers, which could still use the dead connection.
    std::_Exit(1);
}

int xlibLostDisplay(Display*) { endForLostDisplay(); }

// The toolkit reports a broken connection with this warning and then calls exit(1), which
// would run the destructors of its globals under a live application and crash: grab ends
// here instead.
void endOnBrokenConnectionWarning(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
    // Matched by the start of its text, so this must stay in step with the toolkit's wording.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        endForLostDisplay();
    }
    toolkitHandler()(type, context, message);
}

}  // namespace

bool displayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

std::string unsupportedScreen() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "the X display cannot be opened";
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    // The visual belongs to the connection, so its class is copied before XCloseDisplay frees it.
    const int visualClass = visual->c_class;
    XCloseDisplay(display);
    if ((visualClass == TrueColor || visualClass == DirectColor) && depth >= 15) return {};
    static const char* const classNames[] = {"StaticGray", "GrayScale", "StaticColor",
                                             "PseudoColor", "TrueColor", "DirectColor"};
    // The names follow X's class numbers, 0 to 5: class 3 at depth 8 reads "8-bit PseudoColor",
    // while class 4 at depth 16 has already returned empty.
    const char* name = visualClass >= 0 && visualClass <= DirectColor ? classNames[visualClass]
                                                                      : "unknown";
    return "the X screen has " + std::to_string(depth) + "-bit " + name +
           " pixels; grab needs a true-colour screen of 15 bits or more";
}

void exitWhenDisplayLost() {
    XSetIOErrorHandler(xlibLostDisplay);
    toolkitHandler() = qInstallMessageHandler(endOnBrokenConnectionWarning);
}

void setSaveOnDisplayLost(std::function<void()> save) { saveOnLoss() = std::move(save); }

}  // namespace x11
