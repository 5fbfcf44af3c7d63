// Input and pictures of the screen for tests on GNOME Shell, through its own D-Bus services:
// a remote-desktop session for the pointer and keys, the shell's screenshot for the pixels.
// Reads one command a line from standard input and answers "ok" (or "failed: why"):
//   move X Y            the pointer to (X, Y) in pixels of the monitor at the layout's origin
//   down | up           the left button;  rdown | rup  the right button
//   key KEYSYM          a key pressed and released;  press KEYSYM | release KEYSYM
//   shot PATH           the whole screen, without the pointer, as a BMP file
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const QString Mutter = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString SessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr int LeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h
constexpr int RightButton = 0x111;

QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

class Remote {
  public:
    std::string start() {
        const QDBusMessage made = call(Mutter, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       Mutter, QStringLiteral("CreateSession"));
        if (made.type() != QDBusMessage::ReplyMessage) return made.errorMessage().toStdString();
        session_ = made.arguments().value(0).value<QDBusObjectPath>().path();
        if (const std::string why = recordMonitor(); !why.empty()) return why;
        return failure(session(QStringLiteral("Start")));
    }

    std::string move(double x, double y) {
        return failure(session(QStringLiteral("NotifyPointerMotionAbsolute"), {stream_, x, y}));
    }

    std::string button(int code, bool pressed) {
        return failure(session(QStringLiteral("NotifyPointerButton"), {code, pressed}));
    }

    std::string key(uint keysym, bool pressed) {
        return failure(session(QStringLiteral("NotifyKeyboardKeysym"), {keysym, pressed}));
    }

  private:
    // Absolute pointer places are given in a screen-cast stream's picture: one of the
    // monitor at the layout's origin, tied to this session.
    std::string recordMonitor() {
        const QDBusMessage id = call(Mutter, session_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"), {SessionInterface, QStringLiteral("SessionId")});
        if (id.type() != QDBusMessage::ReplyMessage) return id.errorMessage().toStdString();
        const QString sessionId = id.arguments().value(0).value<QDBusVariant>().variant().toString();
        const QString ScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
        const QDBusMessage cast =
            call(ScreenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), ScreenCast,
                 QStringLiteral("CreateSession"),
                 {QVariantMap{{QStringLiteral("remote-desktop-session-id"), sessionId}}});
        if (cast.type() != QDBusMessage::ReplyMessage) return cast.errorMessage().toStdString();
        const QString castPath = cast.arguments().value(0).value<QDBusObjectPath>().path();
        const QDBusMessage stream =
            call(ScreenCast, castPath, ScreenCast + QStringLiteral(".Session"),
                 QStringLiteral("RecordMonitor"), {QString(), QVariantMap{}});
        if (stream.type() != QDBusMessage::ReplyMessage) return stream.errorMessage().toStdString();
        stream_ = stream.arguments().value(0).value<QDBusObjectPath>().path();
        return {};
    }

    QDBusMessage session(const QString& method, const QVariantList& arguments = {}) {
        return call(Mutter, session_, SessionInterface, method, arguments);
    }
    static std::string failure(const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ReplyMessage ? std::string()
                                                           : reply.errorMessage().toStdString();
    }

    QString session_;
    QString stream_;
};

std::string writeBmp(const QString& png, const std::string& path) {
    QImage image(png);
    QFile::remove(png);
    if (image.isNull()) return "the shell's picture cannot be read";
    const bool saved = image.convertToFormat(QImage::Format_RGB32)
                           .save(QString::fromStdString(path), "BMP");
    return saved ? std::string() : "cannot write " + path;
}

// The shell serves its screenshot only to a few known names; the test client holds one.
std::string shot(const std::string& path) {
    const QString png = QString::fromStdString(path) + QStringLiteral(".png");
    const QDBusMessage reply =
        call(QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
             QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"),
             {false, false, png});
    if (reply.type() != QDBusMessage::ReplyMessage) return reply.errorMessage().toStdString();
    if (!reply.arguments().value(0).toBool()) return "the shell took no screenshot";
    return writeBmp(png, path);
}

std::string perform(Remote& remote, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "move") {
        double x = 0, y = 0;
        words >> x >> y;
        return remote.move(x, y);
    }
    if (verb == "down" || verb == "up") return remote.button(LeftButton, verb == "down");
    if (verb == "rdown" || verb == "rup") return remote.button(RightButton, verb == "rdown");
    if (verb == "key" || verb == "press" || verb == "release") {
        uint keysym = 0;
        words >> std::hex >> keysym;
        std::string why;
        if (verb != "release") why = remote.key(keysym, true);
        if (why.empty() && verb != "press") why = remote.key(keysym, false);
        return why;
    }
    if (verb == "shot") {
        std::string path;
        words >> path;
        return shot(path);
    }
    return "unknown command " + verb;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerService(QStringLiteral("org.gnome.Screenshot"))) {
        std::fprintf(stderr, "gnome_shell_remote: no session bus or the screenshot name is taken\n");
        return 1;
    }
    Remote remote;
    if (const std::string why = remote.start(); !why.empty()) {
        std::fprintf(stderr, "gnome_shell_remote: no remote-desktop session: %s\n", why.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        const std::string why = perform(remote, line);
        std::printf("%s\n", why.empty() ? "ok" : ("failed: " + why).c_str());
        std::fflush(stdout);
    }
    return 0;
}
