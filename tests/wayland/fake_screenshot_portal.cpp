// A Screenshot portal of the test's own, on a private session bus: its version property and
// Screenshot, answered through a Request object as the desktop portal does, with a 4x3 picture
// written to a PNG file whose path it prints ("picture PATH"). Calls it holds are printed as
// "held MEMBER". Options:
//   --starting       holds every call until "answer" comes on standard input, as a portal that
//                    is still starting does (the bus queues calls for a service it starts)
//   --silent         takes the property call but holds every Screenshot call
//   --no-response    takes the Screenshot call but never sends the picture
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <vector>

#include "standard_input_lines.h"

namespace {

const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct Behaviour {
    bool starting = false;
    bool silent = false;
    bool noResponse = false;
};

class Portal : public QDBusVirtualObject {
  public:
    explicit Portal(Behaviour behaviour) : behaviour_(behaviour) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Screenshot\">"
            "<method name=\"Screenshot\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"o\" direction=\"out\"/></method>"
            "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const bool picture = message.member() == QStringLiteral("Screenshot");
        if (behaviour_.starting || (picture && behaviour_.silent)) {
            held_.push_back(message);
            say(QStringLiteral("held ") + message.member());
            return true;
        }
        answer(message);
        return true;
    }

    // The portal is up: what it held is answered, and what comes later at once.
    void start() {
        behaviour_.starting = false;
        for (const QDBusMessage& message : std::exchange(held_, {})) answer(message);
    }

  private:
    void answer(const QDBusMessage& message) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (message.member() == QStringLiteral("Get")) {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(2)))));
            return;
        }
        if (message.member() != QStringLiteral("Screenshot")) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                              message.member()));
            return;
        }
        const QVariantMap options =
            qdbus_cast<QVariantMap>(message.arguments().value(1).value<QDBusArgument>());
        const QString request = Path + QStringLiteral("/request/") +
                                message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
                                QLatin1Char('/') + options.value(QStringLiteral("handle_token")).toString();
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (behaviour_.noResponse) return;
        const QString file = QDir::temp().filePath(
            QStringLiteral("grab-fake-portal-%1-%2.png").arg(getpid()).arg(++pictures_));
        QImage image(4, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
        }
        image.save(file);
        say(QStringLiteral("picture ") + file);
        // The Response follows the call's answer, as a portal's does.
        QTimer::singleShot(10, [request, file] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << uint(0)
                     << QVariantMap{{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}};
            QDBusConnection::sessionBus().send(response);
        });
    }

    Behaviour behaviour_;
    std::vector<QDBusMessage> held_;
    int pictures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    Behaviour behaviour;
    behaviour.starting = arguments.contains(QStringLiteral("--starting"));
    behaviour.silent = arguments.contains(QStringLiteral("--silent"));
    behaviour.noResponse = arguments.contains(QStringLiteral("--no-response"));
    Portal portal(behaviour);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(Path, &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: cannot take the portal's name\n");
        return 1;
    }
    const wayland_e2e::StandardInputLines input([&](const QString& line) {
        if (line == QStringLiteral("answer")) portal.start();
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
