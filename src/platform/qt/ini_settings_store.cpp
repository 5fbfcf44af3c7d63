// Reading and writing the INI file as text: each call reads the whole file, and a write
// replaces it atomically under a lock file.
#include "platform/qt/ini_settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "forms/failure.h"
#include "platform/qt/ini_document.h"
#include "platform/qt/ini_escapes.h"

namespace qt {

namespace {

// Far above any settings file; a larger one is refused rather than read into memory.
constexpr qint64 kMaxFileSize = 64 << 20;

// The parsed file; an empty document when there is no file.
ini::IniDocument load(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) throw forms::Failure("cannot read " + path);
    if (file.size() > kMaxFileSize) throw forms::Failure("settings file too large: " + path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw forms::Failure("cannot read " + path);
    return ini::IniDocument::parse(std::string_view(bytes.constData(), bytes.size()));
}

// The temporary file beside the target is renamed over it, so a crash leaves the old file or
// the new one, never half of one. Nothing is synced to disk: on a busy disk that cost seconds
// for each of the entries a shut-down writes.
void save(const std::string& path, const ini::IniDocument& document) {
    const std::string bytes = document.bytes();
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw forms::Failure("cannot write " + path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw forms::Failure("cannot write " + path);
    }
}

// An exclusive lock on a file beside the settings for as long as the object lives.
class FileLock {
  public:
    explicit FileLock(const std::string& path)
        : fd_(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw forms::Failure("cannot lock " + path);
        }
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_;
};

}  // namespace

IniSettingsStore::IniSettingsStore(std::string configRoot) : configRoot_(std::move(configRoot)) {}

std::string IniSettingsStore::defaultConfigRoot() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    return QFile::encodeName(QDir::homePath()).toStdString() + "/.config";
}

std::string IniSettingsStore::filePath(const std::string& application) const {
    return configRoot_ + "/Vorlik/" + application + ".ini";
}

std::optional<std::string> IniSettingsStore::get(const std::string& application,
                                                 const std::string& section,
                                                 const std::string& key) {
    const ini::IniDocument document = load(filePath(application));
    const std::string* raw = document.find(section, key);
    if (raw == nullptr) return std::nullopt;
    std::optional<std::string> text = ini::unescapeValue(*raw);
    if (!text) throw forms::Failure("not a text entry: " + key);
    return text;
}

void IniSettingsStore::set(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& text) {
    const std::string path = filePath(application);
    const QString name = QFile::decodeName(path.c_str());
    if (!QDir().mkpath(QFileInfo(name).absolutePath()))
        throw forms::Failure("cannot create the folder of " + path);
    // Two programs saving at once would otherwise each write back the file without the
    // other's entries.
    const FileLock lock(path + ".lock");
    ini::IniDocument document = load(path);
    const std::string before = document.bytes();
    document.set(section, key, ini::escapeValue(text));
    // A shut-down writes every entry again; those that did not change leave the file alone.
    if (document.bytes() == before && QFile::exists(name)) return;
    save(path, document);
}

}  // namespace qt
