#include "platform/wayland/portal_screenshot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr int BusTimeoutMs = 2000;

std::string seconds(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

bool timedOut(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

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

PortalScreenshot::PortalScreenshot(PortalBounds bounds) : bounds_(bounds) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Any call to the portal's name has the bus start it; the answer says it is up.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        Service, DesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    ask << ScreenshotInterface << QStringLiteral("version");
    starting_ = new QDBusPendingCallWatcher(bus.asyncCall(ask, bounds_.startMs), this);
    connect(starting_, &QDBusPendingCallWatcher::finished, this, [this] {
        startTimedOut_ = timedOut(starting_->error());
        starting_->deleteLater();
        starting_ = nullptr;
    });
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

bool PortalScreenshot::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    while (!done() && timeout.isActive()) {
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

void PortalScreenshot::waitForStart() {
    // Up already, or its start-up ended before this picture: the call itself tells.
    if (!starting_) return;
    // The start-up call ends by its own time limit at the latest, counted from grab's start.
    const bool ended = waitUntil([this] { return starting_ == nullptr; }, bounds_.startMs);
    // Given up on once: a later picture asks the portal afresh.
    delete starting_;
    starting_ = nullptr;
    if (!ended || startTimedOut_) {
        throw forms::Failure("the Screenshot portal did not start within " +
                             seconds(bounds_.startMs));
    }
}

void PortalScreenshot::readOnce(capture::Picture& desktop) {
    // The waits below run the event loop, where a timer could ask for another picture.
    if (reading_) throw forms::Failure("the Screenshot portal is still busy with a picture");
    reading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reading_};

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw forms::Failure("no session bus for the Screenshot portal");
    waitForStart();
    // The request's object path follows from the token; listening first misses no answer.
    const QString token = QStringLiteral("grab%1").arg(++requests_);
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    answered_ = false;
    uri_.clear();
    bus.connect(Service, request, RequestInterface, QStringLiteral("Response"), this,
                SLOT(response(uint, QVariantMap)));
    struct Disconnect {
        QDBusConnection& bus;
        const QString& request;
        PortalScreenshot* self;
        ~Disconnect() {
            bus.disconnect(Service, request, RequestInterface, QStringLiteral("Response"), self,
                           SLOT(response(uint, QVariantMap)));
        }
    } disconnect{bus, request, this};
    // Its dialog (the portal may ask the user first) goes away, and no picture is left
    // behind by an answer that comes later.
    const auto closeRequest = [&] {
        bus.call(QDBusMessage::createMethodCall(Service, request, RequestInterface,
                                                QStringLiteral("Close")),
                 QDBus::Block, BusTimeoutMs);
    };

    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, DesktopPath, ScreenshotInterface,
                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                     {QStringLiteral("interactive"), false},
                                     {QStringLiteral("modal"), false}};
    // Waited for in the event loop, so the program's windows keep drawing meanwhile.
    QDBusPendingCallWatcher taken(bus.asyncCall(call, bounds_.answerMs));
    if (!waitUntil([&] { return taken.isFinished(); }, bounds_.answerMs) ||
        timedOut(taken.error())) {
        closeRequest();
        throw forms::Failure("the Screenshot portal did not take the call within " +
                             seconds(bounds_.answerMs));
    }
    if (taken.isError()) {
        throw forms::Failure("the Screenshot portal refused: " + taken.error().message().toStdString());
    }

    if (!waitUntil([this] { return answered_; }, bounds_.answerMs)) {
        closeRequest();
        throw forms::Failure("the Screenshot portal gave no answer within " +
                             seconds(bounds_.answerMs));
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
