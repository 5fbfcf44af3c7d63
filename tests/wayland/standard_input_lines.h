// Standard input read a line at a time in the event loop: a test tells a fake service of its
// own what to do there, and its end, when the test is gone, ends the service.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <functional>

namespace wayland_e2e {

class StandardInputLines {
  public:
    explicit StandardInputLines(std::function<void(const QString&)> onLine)
        : onLine_(std::move(onLine)), input_(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { readLines(); });
    }

  private:
    void readLines() {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (const QString& line :
             QString::fromUtf8(buffer, static_cast<int>(got)).split(QLatin1Char('\n'))) {
            if (!line.isEmpty()) onLine_(line);
        }
    }

    std::function<void(const QString&)> onLine_;
    QSocketNotifier input_;
};

}  // namespace wayland_e2e
