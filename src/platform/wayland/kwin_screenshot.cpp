/*
 * Fetches the whole workspace from KWin as raw pixels and turns them into a Picture. read() makes
 * a pipe, passes its write end to KWin in a D-Bus call, takes the picture's format and sizes from
 * the reply, drains the pipe and hands both to decodeRawPicture(). The reply has to come first,
 * because it tells how many bytes to expect. decodeRawPicture() checks the header against the
 * bytes by itself, so it does not depend on read() having done so. Failures found along the way
 * are thrown as forms::Failure.
 */
#include "platform/wayland/kwin_screenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>
#include <cerrno>

#include "forms/failure.h"

namespace wayland {

namespace {

const QString Service = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString Path = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString Interface = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString NotAuthorized = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");
constexpr int CallTimeoutMs = 10000;
// KWin writes from a thread of its own after it answered; a pause this long means it stopped.
constexpr int WriteStallMs = 5000;
// 268,435,456 pixels, which a 16384 x 16384 picture just reaches; as four-byte pixels that is 1
// GiB.
constexpr long long MaxPixels = 1LL << 28;

// Owns both ends and closes them on every way out, exceptions included. -1 marks an end that is
// not open; code that closes an end early must set it back to -1, or the destructor would close a
// number that may by then belong to another file.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

// Leaves bytes as long as what really arrived, so a caller sees a short picture by its size. The
// time limit applies to each wait and not to the whole transfer: a slow writer may take longer in
// total as long as no single pause reaches the limit.
void readAll(int fd, std::size_t expected, std::vector<std::uint8_t>& bytes) {
    bytes.resize(expected);
    std::size_t got = 0;
    while (got < expected) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, WriteStallMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) throw forms::Failure("KWin stopped writing the screenshot");
        const ssize_t count = ::read(fd, bytes.data() + got, expected - got);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A closed write end (0) and a read error both end the loop quietly; decodeRawPicture()
        // then decides whether enough bytes came.
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
}

// The a{sv} answer arrives as a D-Bus argument still to be taken apart.
QVariantMap resultsOf(const QDBusMessage& reply) {
    // An empty map is enough of an answer here: read() finds no "type" in it and fails there.
    if (reply.arguments().isEmpty()) return {};
    const QVariant first = reply.arguments().first();
    if (first.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
    return first.toMap();
}

// Gives -1 for a missing value, a non-number, a negative number or one above 1,048,576. The upper
// limit also keeps width * 4 within an int.
int asInt(const QVariant& value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number >= 0 && number <= (1 << 20) ? static_cast<int>(number) : -1;
}

}  // namespace

void decodeRawPicture(const RawPictureHeader& header, const std::vector<std::uint8_t>& bytes,
                      capture::Picture& desktop) {
    const auto format = static_cast<QImage::Format>(header.format);
    // All accepted formats take four bytes a pixel, which the size checks below rely on when they
    // multiply the width by 4.
    switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            break;
        default:
            throw forms::Failure("KWin's screenshot has a pixel format grab cannot read");
    }
    if (header.width <= 0 || header.height <= 0 ||
        static_cast<long long>(header.width) * header.height > MaxPixels) {
        throw forms::Failure("KWin's screenshot has no usable size");
    }
    if (header.stride < header.width * 4) {
        throw forms::Failure("KWin's screenshot rows are shorter than its width");
    }
    // The last row needs no padding after its pixels: width 100, height 50 and stride 512 need 512
    // * 49 + 400 = 25488 bytes, not 25600.
    const std::size_t needed = static_cast<std::size_t>(header.stride) * (header.height - 1) +
                               static_cast<std::size_t>(header.width) * 4;
    if (bytes.size() < needed) throw forms::Failure("KWin's screenshot came cut short");
    // raw only points into bytes and copies nothing, so bytes must outlive it.
    const QImage raw(bytes.data(), header.width, header.height, header.stride, format);
    const QImage image = raw.convertToFormat(QImage::Format_RGB32);
    desktop.resize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint32_t* to = desktop.row(y);
        // RGB32 carries 0xFF in its top byte; 0xFF336699 is stored as 0x00336699.
        for (int x = 0; x < image.width(); ++x) to[x] = from[x] & 0x00FFFFFFu;
    }
}

bool KWinScreenshot::offered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Registration is all this asks about; whether KWin lets this program use the interface shows
    // only in read().
    return bus.isConnected() && bus.interface()->isServiceRegistered(Service);
}

void KWinScreenshot::read(capture::Picture& desktop) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw forms::Failure("no session bus for KWin's screenshot");
    Pipe pipe;
    int ends[2];
    // With O_CLOEXEC a program started meanwhile does not inherit the write end, which would hold
    // the pipe open and hide the end of the data.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw forms::Failure("cannot make a pipe for KWin");
    pipe.read = ends[0];
    pipe.write = ends[1];

    QDBusMessage reply;
    {
        // The call holds a copy of the write end; all copies are gone before reading, so a
        // writer that stops early ends the read instead of stalling it.
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                           QStringLiteral("CaptureWorkspace"));
        call << QVariantMap{{QStringLiteral("native-resolution"), true},
                            {QStringLiteral("include-cursor"), false}}
             << QVariant::fromValue(QDBusUnixFileDescriptor(pipe.write));
        ::close(pipe.write);
        pipe.write = -1;
        reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Only this error sets refused_. A timeout or another error leaves it unset, so a caller
        // can tell a lasting refusal from a failure that may pass.
        if (reply.errorName() == NotAuthorized) {
            refused_ = true;
            throw forms::Failure(
                "KWin refused the screenshot: grab's desktop entry is not "
                "installed with X-KDE-DBUS-Restricted-Interfaces");
        }
        throw forms::Failure("KWin refused the screenshot: " + reply.errorMessage().toStdString());
    }
    const QVariantMap results = resultsOf(reply);
    if (results.value(QStringLiteral("type")).toString() != QStringLiteral("raw")) {
        throw forms::Failure("KWin's screenshot is not in raw form");
    }
    RawPictureHeader header;
    // A failed asInt() turns into 4294967295 here, which matches no format that decodeRawPicture()
    // accepts.
    header.format = static_cast<std::uint32_t>(asInt(results.value(QStringLiteral("format"))));
    header.width = asInt(results.value(QStringLiteral("width")));
    header.height = asInt(results.value(QStringLiteral("height")));
    header.stride = asInt(results.value(QStringLiteral("stride")));
    // Checked before the multiplication below, where a -1 would become an enormous size.
    if (header.width <= 0 || header.height <= 0 || header.stride <= 0) {
        throw forms::Failure("KWin's screenshot has no usable size");
    }
    std::vector<std::uint8_t> bytes;
    readAll(pipe.read, static_cast<std::size_t>(header.stride) * header.height, bytes);
    decodeRawPicture(header, bytes, desktop);
}

}  // namespace wayland
