/*
 * Answers the form model's questions about screen, program, folders and time from Qt, the standard
 * library and POSIX calls, and runs its timers and posted tasks on Qt's event loop. Form windows
 * stay in peers_ from peerCreated to peerDestroyed, and the active form, a dialog's parent and a
 * message title are looked up there. Timers live in timers_ by id, and a timeout reaches its
 * callback through fire, which looks the id up again. Screen sizes in twips are device pixels
 * times the twips per pixel of the same screen.
 */
#include "platform/qt/qt_runtime.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "forms/failure.h"
#include "forms/form.h"
#include "forms/screen_scale.h"
#include "platform/qt/child_processes.h"
#include "platform/qt/qt_form_peer.h"

namespace qt {
namespace {

constexpr char kFileDescription[] =
    "多功能抓屏程序。可选择任何屏幕范围，将之保存为bmp文件，选取非常方便；"
    "可自动连续抓取整个屏幕或某一窗口。有系统全局快捷键，随时迅速抓屏。";

// Empty when the link cannot be read; the constructor then has an empty folder and falls back to a
// fixed base name.
std::filesystem::path executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return path;
}

// The primary screen's resolution in device pixels: Qt's logical resolution times its
// scale (Xft.dpi, QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS all end up in one or the other).
double deviceDotsPerInch(bool horizontal) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    const double logical =
        horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    // A logical 96 at scale 2 gives 192 device dots per inch.
    return logical * screen->devicePixelRatio();
}

}  // namespace
}  // namespace qt

// The icon is compiled into this static library, whose resources a program must register.
static void registerResources() { Q_INIT_RESOURCE(grab); }

namespace qt {

QtRuntime::QtRuntime() {
    // Must come before the icon is loaded, because a ":/" path is found only in registered
    // resources.
    registerResources();
    appIcon_ = QIcon(QStringLiteral(":/grab/grab.png"));
    const auto exe = executablePath();
    // For /opt/tool/grab.bin the folder is /opt/tool and the base name grab.
    appFolder_ = exe.parent_path().string();
    exeBaseName_ = exe.stem().string();
    if (exeBaseName_.empty()) exeBaseName_ = "grab";
    QApplication::setWindowIcon(appIcon_);
}

QtRuntime::~QtRuntime() {
    if (pointer_ != forms::MousePointer::Default) QGuiApplication::restoreOverrideCursor();
}

std::unique_ptr<forms::FormPeer> QtRuntime::createPeer(forms::Form& form) {
    return std::make_unique<QtFormPeer>(*this, form);
}

QRect QtRuntime::primaryMonitor() const {
    // Takes precedence because scaling back can miss by a pixel: 2560 pixels at scale 1.5 may be a
    // logical 1707, which comes back as 2561.
    if (primaryMonitorPixels) return primaryMonitorPixels();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect logical = screen->geometry();
    const double scale = screen->devicePixelRatio();
    return QRect(qRound(logical.x() * scale), qRound(logical.y() * scale),
                 qRound(logical.width() * scale), qRound(logical.height() * scale));
}

// Whole pixels times whole twips per pixel: converted back, the screen comes out whole.
double QtRuntime::screenWidthTwips() const {
    return double(primaryMonitor().width()) * twipsPerPixelX();
}

double QtRuntime::screenHeightTwips() const {
    return double(primaryMonitor().height()) * twipsPerPixelY();
}

double QtRuntime::twipsPerPixelX() const {
    return forms::wholeTwipsPerPixel(deviceDotsPerInch(true));
}

double QtRuntime::twipsPerPixelY() const {
    return forms::wholeTwipsPerPixel(deviceDotsPerInch(false));
}

double QtRuntime::devicePixelRatio() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void QtRuntime::setMousePointer(forms::MousePointer pointer) {
    if (pointer == pointer_) return;
    // Qt stacks override cursors, so the old one comes off before another goes on.
    if (pointer_ != forms::MousePointer::Default) QGuiApplication::restoreOverrideCursor();
    if (pointer == forms::MousePointer::Crosshair) {
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    }
    pointer_ = pointer;
}

forms::Form* QtRuntime::activeForm() const {
    QWidget* active = QApplication::activeWindow();
    for (QtFormPeer* peer : peers_) {
        // A dialog may be the active window; it matches no peer, and the answer is then nullptr.
        if (peer->window() == active) return &peer->form();
    }
    return nullptr;
}

forms::Version QtRuntime::version() const {
    return {GRAB_VERSION_MAJOR, GRAB_VERSION_MINOR, GRAB_VERSION_PATCH};
}

std::string QtRuntime::fileDescription() const { return kFileDescription; }

forms::NativeHandle QtRuntime::appIcon() const {
    // The handle is the address of the member, not a system handle, so it holds only as long as
    // this runtime; icon() recognises it by comparing addresses.
    return reinterpret_cast<forms::NativeHandle>(&appIcon_);
}

const QIcon* QtRuntime::icon(forms::NativeHandle handle) const {
    return handle == appIcon() ? &appIcon_ : nullptr;
}

void QtRuntime::startProgram(const forms::ProgramStart& start) {
    startDetached(start.program, start.arguments);
}

QWidget* QtRuntime::dialogParent() const {
    // The active window may itself be a dialog, and a new one then opens over it. Otherwise the
    // first registered form that is visible serves.
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QtFormPeer* peer : peers_) {
        if (peer->window()->isVisible()) return peer->window();
    }
    return nullptr;
}

QString QtRuntime::messageTitle() const {
    if (!peers_.empty()) {
        const QString caption = QString::fromStdString(peers_.front()->form().caption()).trimmed();
        if (!caption.isEmpty()) return caption;
    }
    return QStringLiteral("grab");
}

void QtRuntime::messageBox(const std::string& text, forms::MessageIcon icon) {
    QMessageBox box(
        icon == forms::MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
        messageTitle(), QString::fromStdString(text), QMessageBox::Ok, dialogParent());
    // Runs a nested event loop: timers and posted tasks still fire while the box is open.
    box.exec();
}

void QtRuntime::beep() { QApplication::beep(); }

// Handlers run inside this call, so the caller's state may have changed when it returns.
void QtRuntime::doEvents() { QCoreApplication::processEvents(); }

void QtRuntime::post(std::function<void()> task) {
    // Queued even when called from the application's own thread, so the task never runs inside
    // post() itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, task = std::move(task)] {
            // An exception must not travel out through Qt's event loop.
            try {
                task();
            } catch (const std::exception& failure) {
                reportFailure(failure.what());
            }
        },
        Qt::QueuedConnection);
}

std::string QtRuntime::currentDirectory() const {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    if (error) throw forms::Failure("no current directory: " + error.message());
    return path.string();
}

bool QtRuntime::folderWritable(const std::string& folder) const {
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string QtRuntime::picturesFolder() const {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a pictures folder that does not exist; the home folder then stands in.
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures.toStdString();
    return QDir::homePath().toStdString();
}

std::string QtRuntime::firstDirEntry(const std::string& path, int) const {
    namespace fs = std::filesystem;
    std::error_code error;
    // With a trailing slash the question is about the folder itself: "/tmp/" gives "." if it is a
    // folder, otherwise an empty string.
    if (!path.empty() && path.back() == '/') {
        return fs::is_directory(fs::path(path), error) ? "." : "";
    }
    // The link itself is examined, so a dangling symbolic link still counts as an entry.
    // "/home/x.bmp" gives "x.bmp".
    if (path.empty() || !fs::exists(fs::symlink_status(fs::path(path), error))) return "";
    return fs::path(path).filename().string();
}

double QtRuntime::monotonicSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

forms::TimerId QtRuntime::startTimer(int ms, bool repeating, std::function<void()> callback) {
    const forms::TimerId id = nextTimer_++;
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(ms);
    // The signal carries only the id, so a timeout whose entry is gone does nothing.
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { fire(id); });
    timer->start();
    timers_[id] = RunningTimer{std::move(timer), std::move(callback)};
    return id;
}

void QtRuntime::fire(forms::TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // A copy, because stopping the timer, here or from within the callback, erases the entry that
    // holds the original.
    auto callback = it->second.callback;
    // A single-shot timer is removed before its callback runs.
    if (it->second.timer->isSingleShot()) stopTimer(id);
    callback();
}

void QtRuntime::stopTimer(forms::TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The timer may be the one whose signal is running now.
    QTimer* timer = it->second.timer.release();
    timer->stop();
    // Deletion waits for the event loop; the entry erased next no longer owns the timer.
    timer->deleteLater();
    timers_.erase(it);
}

void QtRuntime::reportFailure(const std::string& what) { std::cerr << "grab: " << what << '\n'; }

void QtRuntime::peerCreated(QtFormPeer* peer) { peers_.push_back(peer); }

void QtRuntime::peerDestroyed(QtFormPeer* peer) {
    // Removed first, so the handler below no longer finds this form among the peers.
    std::erase(peers_, peer);
    if (onFormUnloaded) onFormUnloaded();
}

}  // namespace qt
