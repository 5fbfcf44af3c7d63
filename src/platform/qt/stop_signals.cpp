#include "platform/qt/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace qt {
namespace {

// The handler only writes a byte into a pipe; the event loop reads it and closes the form.
int stopPipe[2] = {-1, -1};

void stopRequested(int signal) {
    const int saved = errno;
    [[maybe_unused]] const auto written = write(stopPipe[1], &signal, 1);
    // A second signal ends grab at once, should the orderly close hang.
    std::signal(signal, SIG_DFL);
    errno = saved;
}

}  // namespace

std::unique_ptr<QSocketNotifier> closeOnStopSignals(forms::Form& form) {
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the pipe for stop signals");
    }
    auto notifier = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&form] {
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
    return notifier;
}

}  // namespace qt
