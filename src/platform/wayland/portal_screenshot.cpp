#include "platform/wayland/portal_screenshot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "forms/failure.h"

namespace wayland {

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
// The portal may start on demand (D-Bus activation) before it answers, which on a busy
// machine takes seconds.
constexpr int AnswerTimeoutMs = 25000;
constexpr int BusTimeoutMs = 2000;

}  // namespace

bool PortalScreenshot::offered() {
    // Asked of the bus alone: starting the portal can take seconds, and the first picture
    // does that.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (bus.interface()->isServiceRegistered(Service)) return true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage reply = bus.call(ask, QDBus::Block, BusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toStringList().contains(Service);
}

void PortalScreenshot::response(uint code, const QVariantMap& results) {
    answered_ = true;
    code_ = code;
    uri_ = results.value(QStringLiteral("uri")).toString();
}

void PortalScreenshot::read(capture::Picture& desktop) {
    // Refused or unanswered, the capture only says 保存失败: the reason goes to standard
    // error, once while it stays the same (repeated capture would repeat it every tick).
    try {
        readOnce(desktop);
        reported_.clear();
    } catch (const forms::Failure& failure) {
        if (reported_ != failure.what()) {
            reported_ = failure.what();
            std::fprintf(stderr, "grab: %s\n", failure.what());
        }
        throw;
    }
}

void PortalScreenshot::readOnce(capture::Picture& desktop) {
    // The wait below runs the event loop, where a timer could ask for another picture.
    if (reading_) throw forms::Failure("the Screenshot portal is still busy with a picture");
    reading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reading_};

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw forms::Failure("no session bus for the Screenshot portal");
    // The request's object path follows from the token; listening first misses no answer.
    const QString token = QStringLiteral("grab%1").arg(++requests_);
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    answered_ = false;
    uri_.clear();
    bus.connect(Service, request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    struct Disconnect {
        QDBusConnection& bus;
        const QString& request;
        PortalScreenshot* self;
        ~Disconnect() {
            bus.disconnect(Service, request, QStringLiteral("org.freedesktop.portal.Request"),
                           QStringLiteral("Response"), self, SLOT(response(uint, QVariantMap)));
        }
    } disconnect{bus, request, this};

    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, DesktopPath, ScreenshotInterface,
                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                     {QStringLiteral("interactive"), false},
                                     {QStringLiteral("modal"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, AnswerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw forms::Failure("the Screenshot portal refused: " + reply.errorMessage().toStdString());
    }

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(AnswerTimeoutMs);
    while (!answered_ && timeout.isActive()) loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (!answered_) {
        // Its dialog (the portal may ask the user first) goes away, and no picture is left
        // behind by an answer that comes later.
        bus.call(QDBusMessage::createMethodCall(Service, request,
                                                QStringLiteral("org.freedesktop.portal.Request"),
                                                QStringLiteral("Close")),
                 QDBus::Block, BusTimeoutMs);
        throw forms::Failure("the Screenshot portal gave no answer in time");
    }
    if (code_ != 0) throw forms::Failure("the Screenshot portal gave no picture (cancelled or denied)");

    const QString path = QUrl(uri_).toLocalFile();
    QImage image(path);
    if (!path.isEmpty()) QFile::remove(path);
    if (image.isNull()) throw forms::Failure("the Screenshot portal's picture cannot be read");
    image = image.convertToFormat(QImage::Format_RGB32);
    desktop.resize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint32_t* to = desktop.row(y);
        for (int x = 0; x < image.width(); ++x) to[x] = from[x] & 0x00FFFFFFu;
    }
}

}  // namespace wayland
