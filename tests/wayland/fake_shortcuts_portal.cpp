// A GlobalShortcuts portal of the test's own, on a private session bus: it answers
// CreateSession and BindShortcuts through Request objects as the desktop portal does, writes
// each call to standard output, and emits Activated when told on standard input:
// "activate ID" for the session it made, "activate-other ID" for another session.
// Options: --bind-nothing (answers that no shortcut was bound), --no-interface (the portal
// runs but offers no GlobalShortcuts).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "standard_input_lines.h"

// At the top level: QtDBus finds a slot's parameter types by the names the slot spells.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

// Lets a QVariant hold a Shortcut, which the D-Bus type registration in main and the fromValue
// call in BindShortcuts both build on.
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& shortcut) {
    // The begin and end calls make each shortcut one D-Bus struct of a string and a
    // string-to-variant map, (sa{sv}). Without them the two fields would go out as separate values
    // and the list would have another signature.
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

// Reads the fields in the order operator<< writes them; the two must change together.
const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    // Standard output to a pipe is buffered in blocks, so without the flush a reader waiting for a
    // line would not see it while this process keeps running.
    std::fflush(stdout);
}

const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Holds one session at a time: CreateSession overwrites session_, and BindShortcuts and activate
// compare with or use the latest one.
class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

  public:
    explicit Portal(bool bindNothing) : bindNothing_(bindNothing) {}
    uint version() const { return 1; }

    // Needs an earlier CreateSession when ours is true, as session_ is empty until then. With ours
    // false the path is a fixed one that no session made here has.
    void activate(const QString& id, bool ours) {
        QDBusMessage signal =
            QDBusMessage::createSignal(Path, Interface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(
                      QDBusObjectPath(ours ? session_ : Path + QStringLiteral("/session/other/x")))
               << id << quint64(1) << QVariantMap();
        QDBusConnection::sessionBus().send(signal);
    }

  public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        // For a caller ":1.42" with session_handle_token "s1" this gives
        // /org/freedesktop/portal/desktop/session/1_42/s1.
        session_ = Path + QStringLiteral("/session/") + sender() + QLatin1Char('/') +
                   options.value(QStringLiteral("session_handle_token")).toString();
        say(QStringLiteral("CreateSession"));
        return respond(token, {{QStringLiteral("session_handle"), session_}});
    }

    // The list is taken by value because bindNothing_ empties it before it is sent back as the
    // result.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, QList<Shortcut> list,
                                  const QString&, const QVariantMap& options) {
        QString line = QStringLiteral("BindShortcuts");
        if (session.path() != session_) line += QStringLiteral(" (another session)");
        for (const Shortcut& shortcut : list) {
            // One "id:trigger" word per shortcut, such as " grab:CTRL+a"; without a
            // preferred_trigger nothing follows the colon.
            line += QLatin1Char(' ') + shortcut.id + QLatin1Char(':') +
                    shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        }
        // Written before the list is cleared, so the output shows what was asked for even when
        // nothing is bound.
        say(line);
        if (bindNothing_) list.clear();
        return respond(options.value(QStringLiteral("handle_token")).toString(),
                       {{QStringLiteral("shortcuts"), QVariant::fromValue(list)}});
    }

  private:
    QString sender() const {
        // message() is valid only while a D-Bus call is being handled, so this must run inside the
        // slot and not in the delayed Response.
        return message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    // The Response goes out once the call's answer is on its way, as a portal's does.
    QDBusObjectPath respond(const QString& token, const QVariantMap& results) {
        const QString request =
            Path + QStringLiteral("/request/") + sender() + QLatin1Char('/') + token;
        // The lambda copies request and results, since both are gone from the stack when the timer
        // fires.
        QTimer::singleShot(10, this, [request, results] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            // Response code 0 means success; with --bind-nothing the call still succeeds, with an
            // empty list.
            response << uint(0) << results;
            QDBusConnection::sessionBus().send(response);
        });
        return QDBusObjectPath(request);
    }

    bool bindNothing_;
    QString session_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    const QStringList arguments = QCoreApplication::arguments();
    Portal portal(arguments.contains(QStringLiteral("--bind-nothing")));
    // Exported in the portal's place for --no-interface: the service name and path exist, but
    // calls to GlobalShortcuts fail.
    QObject empty;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool offered = !arguments.contains(QStringLiteral("--no-interface"));
    // The object is registered before the name, so a client that sees the name appear finds the
    // object already there.
    if (!bus.registerObject(
            Path, offered ? static_cast<QObject*>(&portal) : &empty,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: cannot take the portal's name\n");
        return 1;
    }
    const wayland_e2e::StandardInputLines input([&](const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '));
        // A line that is not exactly two words is dropped without a "sent", so an ID cannot
        // contain spaces.
        if (words.size() != 2) return;
        if (words[0] == QStringLiteral("activate")) portal.activate(words[1], true);
        if (words[0] == QStringLiteral("activate-other")) portal.activate(words[1], false);
        say(QStringLiteral("sent"));
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "fake_shortcuts_portal.moc"
