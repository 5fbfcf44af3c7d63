/*
 * Registers global shortcuts with the desktop portal and passes their activations to a callback.
 * The work is a chain of asynchronous steps: start() asks for the interface's version,
 * versionAnswered() creates a session, sessionCreated() binds the shortcuts and shortcutsBound()
 * records the outcome. The two portal requests go through request(), whose real answer is a
 * Response signal rather than the method's reply. state_ tells how far the chain got, and a failed
 * step ends it there. An event loop has to run for the steps to follow each other.
 */
#include "platform/wayland/portal_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace wayland {

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Starting the portal on demand can take seconds on a busy machine; nothing waits for it.
constexpr int CallTimeoutMs = 30000;

struct Shortcut {
    QString id;
    QString description;
    QString trigger;
};

// The id is what comes back in an activation and what the callback receives. The trigger is only a
// preference, which the portal may replace.
const Shortcut Shortcuts[] = {
    {QStringLiteral("region"), QStringLiteral("划屏抓取"), QStringLiteral("F9")},
    {QStringLiteral("toggle"), QStringLiteral("显示/隐藏窗口，停止连续抓取"),
     QStringLiteral("F11")},
};

// Removes one D-Bus variant layer if there is one, so callers can take a value whether it arrives
// wrapped or bare.
QVariant unwrapped(const QVariant& value) {
    if (value.canConvert<QDBusVariant>()) return value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

// Writes the id, then the properties, as one D-Bus structure. The order is the wire format, and
// the reading operator below must keep to it.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

namespace {

// The shortcuts as the portal takes them to bind.
QList<PortalShortcut> shortcutList() {
    QList<PortalShortcut> list;
    for (const Shortcut& shortcut : Shortcuts) {
        list.append({shortcut.id,
                     {{QStringLiteral("description"), shortcut.description},
                      {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
    }
    return list;
}

// How many shortcuts the answer to BindShortcuts lists.
int countBound(const QVariant& shortcuts) {
    // A list of structures arrives as a QDBusArgument still to be unpacked; a missing or different
    // value counts as 0 shortcuts.
    const QVariant value = unwrapped(shortcuts);
    if (!value.canConvert<QDBusArgument>()) return 0;
    return static_cast<int>(qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>()).size());
}

// Turns the bus's unique name into the form used in request paths: ":1.42" loses its colon and
// becomes "1_42".
QString senderPart(const QDBusConnection& bus) {
    return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

}  // namespace

// Both the structure and its list must be registered before either travels in a QVariant, so this
// comes before start() can send anything.
PortalShortcuts::PortalShortcuts(Activated activated) : activated_(std::move(activated)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

void PortalShortcuts::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        state_ = "unavailable: no session bus";
        return;
    }
    // The portal has the interface only where a back end of the desktop implements it.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        Service, DesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    ask << Interface << QStringLiteral("version");
    // Returns at once; the answer or the error arrives later in one of the two slots.
    bus.callWithCallback(ask, this, SLOT(versionAnswered(QDBusMessage)),
                         SLOT(callFailed(QDBusError, QDBusMessage)), CallTimeoutMs);
}

// The version itself does not matter: a reply at all shows that the interface is there.
void PortalShortcuts::versionAnswered(const QDBusMessage&) {
    // The counter gives each request its own token, and so its own object path.
    const QString token = QStringLiteral("grab_session%1").arg(++requests_);
    request(
        QStringLiteral("CreateSession"),
        {QVariantMap{{QStringLiteral("handle_token"), token},
                     {QStringLiteral("session_handle_token"), QStringLiteral("grab_shortcuts")}}},
        token, SLOT(sessionCreated(uint, QVariantMap)));
}

void PortalShortcuts::callFailed(const QDBusError& error, const QDBusMessage&) {
    state_ = "unavailable: " + error.message().toStdString();
}

// Subscribes before calling, because the portal may answer at once. The path is worked out
// beforehand from the sender and token, for example
// /org/freedesktop/portal/desktop/request/1_42/grab_session1, so the token must equal the
// handle_token in the arguments.
void PortalShortcuts::request(const QString& method, const QVariantList& arguments,
                              const QString& token, const char* responseSlot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    listenOnce(
        DesktopPath + QStringLiteral("/request/") + senderPart(bus) + QLatin1Char('/') + token,
        responseSlot);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, DesktopPath, Interface, method);
    call.setArguments(arguments);
    // There is no slot for a successful reply, as the result comes through the Response signal;
    // only errors matter here.
    bus.callWithCallback(call, this, nullptr, SLOT(callFailed(QDBusError, QDBusMessage)),
                         CallTimeoutMs);
}

// Keeps a single Response subscription: a new one replaces the last, whose path and slot are
// stored because disconnecting needs the same values. The slot is kept as a bare pointer, so pass
// a SLOT() literal.
void PortalShortcuts::listenOnce(const QString& path, const char* responseSlot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (listeningSlot_) {
        bus.disconnect(Service, listening_, RequestInterface, QStringLiteral("Response"), this,
                       listeningSlot_);
    }
    listening_ = path;
    listeningSlot_ = responseSlot;
    bus.connect(Service, path, RequestInterface, QStringLiteral("Response"), this, responseSlot);
}

void PortalShortcuts::sessionCreated(uint code, const QVariantMap& results) {
    // Stored before Activated is connected, since activated() compares against it.
    session_ = unwrapped(results.value(QStringLiteral("session_handle"))).toString();
    // A non-zero code means the user cancelled or the request ended otherwise; an empty handle is
    // treated the same way.
    if (code != 0 || session_.isEmpty()) {
        state_ = "unavailable: the portal made no session";
        return;
    }
    state_ = "session";
    // Activations are taken from the portal alone (QtDBus matches the sender), for this
    // session alone.
    QDBusConnection::sessionBus().connect(Service, DesktopPath, Interface,
                                          QStringLiteral("Activated"), this,
                                          SLOT(activated(QDBusMessage)));
    const QString token = QStringLiteral("grab_bind%1").arg(++requests_);
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcutList()),
             QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
            token, SLOT(shortcutsBound(uint, QVariantMap)));
}

// A successful answer may still list no shortcuts, so the state depends on the count as well as
// the code.
void PortalShortcuts::shortcutsBound(uint code, const QVariantMap& results) {
    const int bound = code == 0 ? countBound(results.value(QStringLiteral("shortcuts"))) : 0;
    state_ = bound > 0 ? "bound" : "bound nothing";
}

void PortalShortcuts::activated(const QDBusMessage& signal) {
    const QVariantList arguments = signal.arguments();
    // The session handle and the shortcut id come first; further arguments are ignored, and a
    // shorter signal is dropped.
    if (arguments.size() < 2) return;
    if (arguments[0].value<QDBusObjectPath>().path() != session_) return;
    const QString id = arguments[1].toString();
    for (const Shortcut& shortcut : Shortcuts) {
        // Only ids from the table reach the callback; an unknown one is passed over in silence.
        if (shortcut.id == id) activated_(id.toStdString());
    }
}

}  // namespace wayland
