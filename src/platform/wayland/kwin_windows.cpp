/*
 * Finds a window's place by having KWin run a small script and waiting for what it reports. ask()
 * leads: it makes a new token, writes the script to a temporary file, has KWin load and start it,
 * and runs the event loop until report() is called over D-Bus with that token or time runs out.
 * The two share token_, answered_ and answer_, which have room for one question at a time.
 * parseKWinReport() reads the answer into rectangles in logical units, and toDesktopPixels()
 * converts such a rectangle to desktop pixels.
 */
#include "platform/wayland/kwin_windows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include "forms/failure.h"

namespace wayland {

namespace {

const QString KWinService = QStringLiteral("org.kde.KWin");
const QString ScriptingPath = QStringLiteral("/Scripting");
const QString ScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString ReportPath = QStringLiteral("/org/grab/KWinWindows");
constexpr int BusTimeoutMs = 3000;
constexpr int AnswerTimeoutMs = 3000;

// KWin's window ids are UUIDs; nothing else is ever put into a script's text.
bool isWindowId(const QString& id) {
    // Checks the characters and the length, not the UUID's shape: "abc-1" passes, an empty string
    // or one holding a quote does not.
    static const QRegularExpression uuid(QStringLiteral("^\\{?[0-9A-Fa-f-]{1,40}\\}?$"));
    return uuid.match(id).hasMatch();
}

// The frame includes the title bar and borders; the buffer is the client's surface, which
// can reach beyond the frame with client-drawn shadows, so it is cut to the frame.
QString scriptText(const QString& service, const QString& token, const QString& windowId) {
    // An empty windowId asks for the active window. For a frame at 0,0 of 800 x 630 and a buffer
    // at 0,30 of 800 x 600, the script reports "0 0 800 630 0 30 800 600" and the id. All four
    // values go into one arg() call, so a percent sign inside one of them is not taken for the
    // place of another.
    return QStringLiteral(R"JS((function () {
    const wanted = "%1";
    let window = null;
    // Plasma 6 names them activeWindow and windowList.
    if (wanted === "") {
        window = workspace.activeWindow !== undefined ? workspace.activeWindow
                                                      : workspace.activeClient;
    } else {
        const all = workspace.windowList ? workspace.windowList() : workspace.clientList();
        for (let i = 0; i < all.length; ++i) {
            if (String(all[i].internalId) === wanted) window = all[i];
        }
    }
    let report = "none";
    if (window) {
        const f = window.frameGeometry;
        const b = window.bufferGeometry;
        const left = Math.max(f.x, b.x), top = Math.max(f.y, b.y);
        const right = Math.min(f.x + f.width, b.x + b.width);
        const bottom = Math.min(f.y + f.height, b.y + b.height);
        report = [f.x, f.y, f.width, f.height, left, top, right - left, bottom - top]
            .map(Math.round).join(" ") + " " + String(window.internalId);
    }
    callDBus("%2", "%3", "org.grab.KWinWindowReport", "report", "%4", report);
})();
)JS")
        .arg(windowId, service, ReportPath, token);
}

// Blocks for at most BusTimeoutMs. Errors are returned as a message and not thrown, so a caller
// that cares has to look at type().
QDBusMessage scripting(const QString& method, const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(KWinService, ScriptingPath, ScriptingInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, BusTimeoutMs);
}

}  // namespace

std::optional<KWinWindow> parseKWinReport(const std::string& report) {
    std::istringstream in(report);
    int values[8];
    for (int& value : values) {
        // "none" already fails at the first number, so a missing window and a malformed report end
        // the same way.
        if (!(in >> value)) return std::nullopt;
    }
    KWinWindow window;
    if (!(in >> window.id) || !isWindowId(QString::fromStdString(window.id))) return std::nullopt;
    std::string extra;
    if (in >> extra) return std::nullopt;
    // A surface wholly outside its frame gives a cut width or height of zero or less, and is
    // turned down here with empty frames.
    if (values[2] <= 0 || values[3] <= 0 || values[6] <= 0 || values[7] <= 0) return std::nullopt;
    // Sizes become right and bottom edges: a surface "0 30 800 600" is stored as 0, 30, 800, 630.
    window.outer = {values[0], values[1], values[0] + values[2], values[1] + values[3]};
    window.content = {values[4], values[5], values[4] + values[6], values[5] + values[7]};
    return window;
}

capture::WindowRect toDesktopPixels(const capture::WindowRect& logical,
                                    const std::vector<LogicalOutput>& places,
                                    const std::vector<PixelRect>& rects) {
    // The two lists belong together by index; entries that only the longer one has are left out.
    const std::size_t count = std::min(places.size(), rects.size());
    if (count == 0) return logical;
    std::size_t holder = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const LogicalOutput& place = places[i];
        // Right and bottom edges are exclusive, so a window starting at 1920 belongs to the output
        // that begins there, not to the one that ends there.
        if (logical.left >= place.logicalX && logical.top >= place.logicalY &&
            logical.left < place.logicalX + place.logicalWidth &&
            logical.top < place.logicalY + place.logicalHeight) {
            holder = i;
            break;
        }
    }
    const LogicalOutput& place = places[holder];
    const PixelRect& pixels = rects[holder];
    if (place.logicalWidth <= 0 || place.logicalHeight <= 0) return logical;
    // With an output at logical 1920, 1280 wide, shown at pixel 1920 with 1920 pixels, 2000
    // becomes 1920 + 80 * 1920 / 1280 = 2040. Edges reaching past this output are scaled by its
    // ratio too. The product is taken in 64 bits so that it cannot overflow an int.
    const auto x = [&](int value) {
        return pixels.x + static_cast<int>(static_cast<long long>(value - place.logicalX) *
                                           pixels.width / place.logicalWidth);
    };
    const auto y = [&](int value) {
        return pixels.y + static_cast<int>(static_cast<long long>(value - place.logicalY) *
                                           pixels.height / place.logicalHeight);
    };
    return {x(logical.left), y(logical.top), x(logical.right), y(logical.bottom)};
}

bool KWinWindows::offered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(KWinService);
}

KWinWindows::KWinWindows() : objectPath_(ReportPath) {
    // Fails when the path is already taken, for instance by a second instance on the same
    // connection. The constructor only notes that; ask() throws later.
    registered_ = QDBusConnection::sessionBus().registerObject(
        objectPath_, this, QDBusConnection::ExportScriptableSlots);
}

KWinWindows::~KWinWindows() {
    if (registered_) QDBusConnection::sessionBus().unregisterObject(objectPath_);
}

void KWinWindows::report(const QString& token, const QString& geometry) {
    // Only KWin answers, and only the question asked last.
    const QString kwin = connection().interface()->serviceOwner(KWinService).value();
    // The sender arrives as a unique bus name, hence the comparison with the service's owner and
    // not its well-known name. token_ is empty between questions, so a late answer is dropped.
    // message() and connection() hold only during a D-Bus call, so this slot cannot be called
    // directly.
    if (message().service() != kwin || token != token_ || token_.isEmpty()) return;
    answered_ = true;
    answer_ = geometry;
}

std::intptr_t KWinWindows::handleOf(const std::string& id) {
    const auto found = handles_.find(id);
    if (found != handles_.end()) return found->second;
    // Handles count from 1 and stay unique because no entry is ever removed: dropping one of three
    // would hand out 3 a second time.
    const auto handle = static_cast<std::intptr_t>(handles_.size() + 1);
    handles_.emplace(id, handle);
    return handle;
}

std::optional<KWinWindow> KWinWindows::active() { return ask(QString()); }

std::optional<KWinWindow> KWinWindows::byHandle(std::intptr_t handle) {
    // The map is keyed by id, so a handle is searched for one by one; an unknown handle returns
    // none without asking KWin.
    for (const auto& [id, known] : handles_) {
        if (known == handle) return ask(QString::fromStdString(id));
    }
    return std::nullopt;
}

std::optional<KWinWindow> KWinWindows::ask(const QString& windowId) {
    if (!registered_) throw forms::Failure("grab cannot take KWin's answers on the session bus");
    if (!windowId.isEmpty() && !isWindowId(windowId)) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The process id and the counter, as in "1234-1", keep questions apart, both in report() and
    // in the plugin name below.
    token_ = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++questions_);
    answered_ = false;
    answer_.clear();
    // Clears token_ on every way out, exceptions included, so that report() ignores whatever comes
    // afterwards.
    struct Forget {
        QString& token;
        ~Forget() { token.clear(); }
    } forget{token_};

    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/grab-kwin-XXXXXX.js"));
    if (!script.open()) throw forms::Failure("cannot write the KWin script");
    script.write(scriptText(bus.baseService(), token_, windowId).toUtf8());
    // KWin opens the file by name, so the text must have left the buffer before loadScript is
    // called.
    script.flush();

    const QString plugin = QStringLiteral("grab-window-") + token_;
    const QDBusMessage loaded =
        scripting(QStringLiteral("loadScript"), {script.fileName(), plugin});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().first().toInt() < 0) {
        throw forms::Failure("KWin did not load the window script: " +
                             loaded.errorMessage().toStdString());
    }
    // Declared only once loading has succeeded, so a failed load unloads nothing. It is destroyed
    // before script and forget, which means KWin drops the plugin before the file is deleted.
    struct Unload {
        QString plugin;
        ~Unload() { scripting(QStringLiteral("unloadScript"), {plugin}); }
    } unload{plugin};
    const QDBusMessage started = scripting(QStringLiteral("start"), {});
    if (started.type() != QDBusMessage::ReplyMessage) {
        throw forms::Failure("KWin did not run the window script: " +
                             started.errorMessage().toStdString());
    }

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.start(AnswerTimeoutMs);
    // The timer does two jobs: its event wakes a wait that would otherwise last until something
    // else happens, and once it has fired isActive() ends the loop. report() is called from within
    // processEvents(), so a plain blocking wait would never see the answer.
    while (!answered_ && timeout.isActive()) {
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    if (!answered_) throw forms::Failure("KWin's window script gave no answer in time");
    return parseKWinReport(answer_.toStdString());
}

}  // namespace wayland
