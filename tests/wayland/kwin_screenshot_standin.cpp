// Stands in for KWin's screenshot service (org.kde.KWin.ScreenShot2) where KWin cannot offer
// it: KWin serves it only while compositing with OpenGL, and a machine without a GPU composites
// with QPainter. It answers CaptureWorkspace as KWin does (a raw picture's size and format in
// the answer, then the bytes into the caller's pipe), with a picture whose every pixel tells
// its place: red = x mod 256, green = y mod 256, blue = x / 256 + 16 * (y / 256).
// Inside a KWin session it first asks KWin which windows are shown, and logs them, so a test
// can tell what was on the screen at each capture.
//
// Options: --width W --height H (1280x720), --format N (a QImage format, 6), --pad BYTES
// (extra bytes per row, 0), --deny (refuse as KWin refuses an unlisted program), --short
// (write half the bytes), --log FILE (one line per capture: "capture" and the captions).
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <QVariantMap>
#include <cstdio>
#include <thread>

namespace {

struct Options {
    int width = 1280;
    int height = 720;
    int format = QImage::Format_ARGB32_Premultiplied;
    int pad = 0;
    bool deny = false;
    bool cutShort = false;
    QString log;
};

QImage positionPicture(const Options& options) {
    QImage image(options.width, options.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4));
        }
    }
    return image.convertToFormat(static_cast<QImage::Format>(options.format));
}

class StandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.ScreenShot2")

  public:
    explicit StandIn(Options options) : options_(std::move(options)) {}

  public slots:
    QVariantMap CaptureWorkspace(const QVariantMap& options, const QDBusUnixFileDescriptor& pipe) {
        if (options_.deny) {
            sendErrorReply(QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized"),
                           QStringLiteral("The process is not authorized to take a screenshot"));
            return {};
        }
        if (!options.value(QStringLiteral("native-resolution")).toBool()) {
            sendErrorReply(QStringLiteral("org.kde.KWin.ScreenShot2.Error.InvalidArea"),
                           QStringLiteral("the stand-in serves native resolution only"));
            return {};
        }
        pending_.append({message(), ::dup(pipe.fileDescriptor())});
        setDelayedReply(true);
        if (!askKWin()) flush(QStringLiteral("-"));
        return {};
    }

    Q_SCRIPTABLE void captions(const QString& shown) { flush(shown); }

  private:
    struct Pending {
        QDBusMessage call;
        int fd;
    };

    // KWin's answer comes back to captions().
    bool askKWin() {
        QDBusConnection bus = connection();
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"))) return false;
        script_ = std::make_unique<QTemporaryFile>(QStringLiteral("/tmp/grab-standin-XXXXXX.js"));
        if (!script_->open()) return false;
        script_->write(
            QStringLiteral("const active = workspace.activeClient;\n"
                           "const shown = workspace.clientList().map(c => c.caption).join('|') +\n"
                           "    ' active=' + (active ? active.caption : '');\n"
                           "callDBus('%1', '/standin', 'org.grab.StandIn', 'captions', shown);\n")
                .arg(bus.baseService())
                .toUtf8());
        script_->flush();
        const QString plugin = QStringLiteral("grab-standin-%1").arg(++scripts_);
        QDBusMessage load = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
        load << script_->fileName() << plugin;
        if (bus.call(load).type() != QDBusMessage::ReplyMessage) return false;
        bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("start")));
        plugin_ = plugin;
        return true;
    }

    void flush(const QString& shown) {
        if (!plugin_.isEmpty()) {
            QDBusMessage unload = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
            unload << plugin_;
            connection().call(unload);
            plugin_.clear();
        }
        if (!options_.log.isEmpty()) {
            QFile log(options_.log);
            if (log.open(QIODevice::Append)) log.write(("capture " + shown + "\n").toUtf8());
        }
        const QImage image = positionPicture(options_);
        const int stride = static_cast<int>(image.bytesPerLine()) + options_.pad;
        QByteArray bytes;
        for (int y = 0; y < image.height(); ++y) {
            bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                         image.bytesPerLine());
            bytes.append(options_.pad, '\x55');
        }
        if (options_.cutShort) bytes.truncate(bytes.size() / 2);
        for (const Pending& pending : pending_) {
            const QVariantMap results{{QStringLiteral("type"), QStringLiteral("raw")},
                                      {QStringLiteral("format"), quint32(image.format())},
                                      {QStringLiteral("width"), quint32(image.width())},
                                      {QStringLiteral("height"), quint32(image.height())},
                                      {QStringLiteral("stride"), quint32(stride)},
                                      {QStringLiteral("scale"), 1.0}};
            connection().send(pending.call.createReply(QVariant(results)));
            // As KWin does: the bytes go from a thread of their own once the answer is out.
            std::thread([fd = pending.fd, bytes] {
                qsizetype written = 0;
                while (written < bytes.size()) {
                    const ssize_t count = ::write(fd, bytes.constData() + written,
                                                  static_cast<size_t>(bytes.size() - written));
                    if (count <= 0) break;
                    written += count;
                }
                ::close(fd);
            }).detach();
        }
        pending_.clear();
    }

    Options options_;
    QList<Pending> pending_;
    std::unique_ptr<QTemporaryFile> script_;
    QString plugin_;
    int scripts_ = 0;
};

Options parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        const QString value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (name == QStringLiteral("--width"))
            options.width = value.toInt(), ++i;
        else if (name == QStringLiteral("--height"))
            options.height = value.toInt(), ++i;
        else if (name == QStringLiteral("--format"))
            options.format = value.toInt(), ++i;
        else if (name == QStringLiteral("--pad"))
            options.pad = value.toInt(), ++i;
        else if (name == QStringLiteral("--log"))
            options.log = value, ++i;
        else if (name == QStringLiteral("--deny"))
            options.deny = true;
        else if (name == QStringLiteral("--short"))
            options.cutShort = true;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    StandIn standIn(parse(QCoreApplication::arguments()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/kde/KWin/ScreenShot2"), &standIn,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/standin"), QStringLiteral("org.grab.StandIn"),
                            &standIn, QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(QStringLiteral("org.kde.KWin.ScreenShot2"))) {
        std::fprintf(stderr, "stand-in: cannot take org.kde.KWin.ScreenShot2 on the bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "kwin_screenshot_standin.moc"
