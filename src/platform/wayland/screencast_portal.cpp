/*
 * Walks the ScreenCast portal through its calls as a chain of asynchronous steps. The constructor
 * sends CreateSession; each Response signal lands in response(), where step_ tells which request
 * was answered and so which one goes out next. After Start, openRemote() reads the streams and
 * asks for the PipeWire descriptor, which comes back as a plain method reply. Both ways out set
 * finished_, so a late answer or error cannot report a second outcome.
 */
#include "platform/wayland/screencast_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace wayland {

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The portal may be started on demand first, which on a busy machine takes seconds.
constexpr int CallTimeoutMs = 30000;
// Sessions stay for the program's life, and the token lets later runs skip the dialog.
constexpr std::uint32_t PersistUntilRevoked = 2;

// The bus name as it appears in request paths: ":1.42" loses its colon and becomes "1_42".
QString senderPart(QDBusConnection& bus) {
    return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// Reads a D-Bus structure of two integers; on false, as for a property that is absent, first and
// second keep their values.
bool readPair(const QVariant& value, int& first, int& second) {
    if (!value.canConvert<QDBusArgument>()) return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return true;
}

}  // namespace

std::vector<CastStream> castStreams(const QVariant& streams) {
    std::vector<CastStream> found;
    if (!streams.canConvert<QDBusArgument>()) return found;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    // A variant holding something other than an array gives an empty list, which openRemote()
    // turns into a failure.
    if (argument.currentType() != QDBusArgument::ArrayType) return found;
    argument.beginArray();
    while (!argument.atEnd()) {
        CastStream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.node >> properties;
        argument.endStructure();
        const bool hasPosition = readPair(properties.value(QStringLiteral("position")), stream.x,
                                          stream.y);
        const bool hasSize = readPair(properties.value(QStringLiteral("size")), stream.width,
                                      stream.height);
        // Position and size count only together: a stream at 1920,0 without a size, or with width
        // 0, is left unplaced.
        stream.placed = hasPosition && hasSize && stream.width > 0 && stream.height > 0;
        if (stream.node != 0) found.push_back(stream);
    }
    argument.endArray();
    return found;
}

ScreenCastPortal::ScreenCastPortal(Source source, const std::string& restoreToken,
                                   std::function<void(CastStart)> started,
                                   std::function<void(const std::string&)> failed)
    : source_(source),
      restoreToken_(QString::fromStdString(restoreToken)),
      started_(std::move(started)),
      failed_(std::move(failed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Reported from the event loop, as every later answer is.
        QMetaObject::invokeMethod(
            this, [this] { fail("no session bus for the ScreenCast portal"); },
            Qt::QueuedConnection);
        // step_ and session_ keep their initial values here, so the destructor has nothing to
        // close.
        return;
    }
    // The token joins process id and source number: process 1234 sharing monitors sends
    // "grab_cast_1234_1". A second portal object for the same source in one process would send the
    // same token.
    request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"),
              QStringLiteral("grab_cast_%1_%2").arg(getpid()).arg(static_cast<int>(source))}});
}

ScreenCastPortal::~ScreenCastPortal() {
    stopListening();
    if (session_.path().isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Sent without waiting for a reply, so a slow portal cannot hold up the destructor.
    bus.call(QDBusMessage::createMethodCall(Service, session_.path(),
                                            QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Close")),
             QDBus::NoBlock);
}

// Sends one portal method and arranges for its answer to reach response(). Callers set step_
// beforehand, since that is all response() has to tell the answers apart. Arguments come without
// the options map, which is added here with the request's token in it.
void ScreenCastPortal::request(const QString& method, QList<QVariant> arguments,
                               QVariantMap options) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The request's path follows from the token; listening before the call misses no answer.
    // Tokens are unique in the process: two sessions set up side by side (the screen and a
    // window) must not take each other's answers.
    static int requests = 0;
    const QString token = QStringLiteral("grab_cast_%1").arg(++requests);
    // One request is listened for at a time; the path of the previous one is given up before
    // requestPath_ is overwritten.
    stopListening();
    // For the bus name ":1.42" and the process's second request, the path ends in
    // "1_42/grab_cast_2".
    requestPath_ =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderPart(bus), token);
    bus.connect(Service, requestPath_, RequestInterface, QStringLiteral("Response"), this,
                SLOT(response(uint, QVariantMap)));
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, DesktopPath, ScreenCastInterface,
                                                       method);
    // The portal's methods take the options map as their last argument.
    arguments.append(options);
    call.setArguments(arguments);
    // The watcher is a child of this object, so destroying the portal also drops the pending
    // callback that captures it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                // A successful reply only acknowledges the request; its result comes with the
                // Response signal. An error means no such signal will follow, so the failure has
                // to be reported here.
                if (done->isError()) {
                    fail("the ScreenCast portal refused " + method.toStdString() + ": " +
                         done->error().message().toStdString());
                }
            });
}

// Harmless to call twice: requestPath_ is empty when nothing is listened for.
void ScreenCastPortal::stopListening() {
    if (requestPath_.isEmpty()) return;
    QDBusConnection::sessionBus().disconnect(Service, requestPath_, RequestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(response(uint, QVariantMap)));
    requestPath_.clear();
}

// Code 0 carries results, 1 means the user cancelled, and other codes mean the request ended some
// other way. Nonzero codes end the setup at whatever step it has reached.
void ScreenCastPortal::response(uint code, const QVariantMap& results) {
    if (code == 1) return fail("the screen share was cancelled");
    if (code != 0) return fail("the ScreenCast portal could not share the screen");
    switch (step_) {
        case Step::CreateSession:
            session_ = QDBusObjectPath(results.value(QStringLiteral("session_handle")).toString());
            if (session_.path().isEmpty()) return fail("the ScreenCast portal made no session");
            selectSources();
            return;
        case Step::SelectSources:
            start();
            return;
        case Step::Start:
            openRemote(results);
            return;
        case Step::Done:
            return;
    }
}

void ScreenCastPortal::selectSources() {
    step_ = Step::SelectSources;
    QVariantMap options{
        {QStringLiteral("types"), static_cast<std::uint32_t>(source_)},
        {QStringLiteral("multiple"), source_ == Source::Monitor},
        {QStringLiteral("persist_mode"), PersistUntilRevoked},
    };
    // The option is left out when no token is known, and the portal then treats this as a first
    // share.
    if (!restoreToken_.isEmpty()) options.insert(QStringLiteral("restore_token"), restoreToken_);
    request(QStringLiteral("SelectSources"), {QVariant::fromValue(session_)}, options);
}

void ScreenCastPortal::start() {
    step_ = Step::Start;
    // The empty string is the parent window identifier: the dialog is attached to none.
    request(QStringLiteral("Start"), {QVariant::fromValue(session_), QString()}, {});
}

// Takes the results of Start, the last step answered by a signal, so listening ends here. The
// streams and token are kept in the callback until the descriptor arrives with the reply.
void ScreenCastPortal::openRemote(const QVariantMap& results) {
    step_ = Step::Done;
    stopListening();
    CastStart cast;
    cast.streams = castStreams(results.value(QStringLiteral("streams")));
    cast.restoreToken = results.value(QStringLiteral("restore_token")).toString().toStdString();
    if (cast.streams.empty()) return fail("the ScreenCast portal shares nothing");
    QDBusMessage call = QDBusMessage::createMethodCall(Service, DesktopPath, ScreenCastInterface,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(session_) << QVariantMap{};
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, cast](QDBusPendingCallWatcher* done) mutable {
                done->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                // The reply's descriptor object closes its own copy when it goes, so a duplicate
                // is made for the receiver to own.
                const int fd = reply.isValid() ? dup(reply.value().fileDescriptor()) : -1;
                if (fd < 0) {
                    return fail("the ScreenCast portal gave no PipeWire remote: " +
                                reply.error().message().toStdString());
                }
                cast.remoteFd = fd;
                if (finished_) {
                    // With an outcome already reported nobody will receive the duplicate, so it is
                    // closed here.
                    close(fd);
                    return;
                }
                finished_ = true;
                started_(std::move(cast));
            });
}

// The first outcome wins: errors that come after a success or an earlier failure are dropped.
void ScreenCastPortal::fail(const std::string& why) {
    if (finished_) return;
    finished_ = true;
    step_ = Step::Done;
    stopListening();
    failed_(why);
}

}  // namespace wayland
