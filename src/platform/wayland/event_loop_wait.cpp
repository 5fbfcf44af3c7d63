/*
 * Runs Qt's event loop in turns until a condition holds or time runs out, and words such a limit
 * for messages.
 */
#include "platform/wayland/event_loop_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace wayland {

bool waitInEventLoop(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // ends a wait for more events at the deadline
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    // Asked once more, since the last events handled may have met the condition just as the
    // deadline passed.
    return done();
}

// Rounds up, so 1500 reads "2 s" and 1 reads "1 s", not "0 s".
std::string secondsText(int timeoutMs) { return std::to_string((timeoutMs + 999) / 1000) + " s"; }

}  // namespace wayland
