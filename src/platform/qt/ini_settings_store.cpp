// Entries of the INI file: read from one parse of the file per batch, written back under a
// lock on the file as one new file.
#include "platform/qt/ini_settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdlib>

#include "forms/failure.h"
#include "platform/qt/ini_document.h"
#include "platform/qt/ini_escapes.h"
#include "platform/qt/settings_file.h"

namespace qt {

// The file as a batch has read it, and what it has changed.
struct IniSettingsStore::Batch {
    std::string application;
    SettingsFile file;
    std::optional<ini::IniDocument> document;
    std::string failure;                       // why the file could not be read, once it failed
    std::unique_ptr<SettingsFile::Lock> lock;  // taken by the first write
    std::string written;                       // the document as it stands in the file

    Batch(std::string app, const std::string& path) : application(std::move(app)), file(path) {}

    const ini::IniDocument& forReading() {
        if (!failure.empty()) throw forms::Failure(failure);
        if (!document) {
            try {
                document = ini::IniDocument::parse(file.read());
            } catch (const forms::Failure& reason) {
                failure = reason.what();
                throw;
            }
        }
        return *document;
    }

    ini::IniDocument& forWriting() {
        if (!lock) {
            document.reset();
            failure.clear();
            auto locked = std::make_unique<SettingsFile::Lock>(file);
            document = ini::IniDocument::parse(locked->bytes());
            written = document->bytes();
            lock = std::move(locked);
        }
        return *document;
    }

    void commit() {
        if (!lock) return;
        std::string bytes = document->bytes();
        // A shut-down writes every entry again; when none changed the file is left alone.
        if (bytes == written) return;
        try {
            lock->replace(bytes);
        } catch (...) {
            document.reset();
            lock.reset();
            throw;
        }
        written = std::move(bytes);
    }
};

IniSettingsStore::IniSettingsStore(std::string configRoot) : configRoot_(std::move(configRoot)) {}

IniSettingsStore::~IniSettingsStore() = default;

std::string IniSettingsStore::defaultConfigRoot() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    return QFile::encodeName(QDir::homePath()).toStdString() + "/.config";
}

std::string IniSettingsStore::filePath(const std::string& application) const {
    return configRoot_ + "/Vorlik/" + application + ".ini";
}

IniSettingsStore::Batch& IniSettingsStore::batchFor(const std::string& application,
                                                    std::unique_ptr<Batch>& single) {
    if (batch_ && batch_->application == application) return *batch_;
    single = std::make_unique<Batch>(application, filePath(application));
    return *single;
}

std::optional<std::string> IniSettingsStore::get(const std::string& application,
                                                 const std::string& section,
                                                 const std::string& key) {
    std::unique_ptr<Batch> single;
    const std::string* raw = batchFor(application, single).forReading().find(section, key);
    if (raw == nullptr) return std::nullopt;
    std::optional<std::string> text = ini::unescapeValue(*raw);
    if (!text) throw forms::Failure("not a text entry: " + key);
    return text;
}

void IniSettingsStore::set(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& text) {
    std::unique_ptr<Batch> single;
    Batch& batch = batchFor(application, single);
    if (!batch.lock) {
        const std::string& path = batch.file.target();
        if (!QDir().mkpath(QFileInfo(QFile::decodeName(path.c_str())).absolutePath()))
            throw forms::Failure("cannot create the folder of " + path);
    }
    batch.forWriting().set(section, key, ini::escapeValue(text));
    if (single) single->commit();
}

void IniSettingsStore::beginBatch(const std::string& application) {
    if (depth_++ == 0) batch_ = std::make_unique<Batch>(application, filePath(application));
}

void IniSettingsStore::commitBatch() {
    if (batch_) batch_->commit();
}

void IniSettingsStore::endBatch() noexcept {
    if (depth_ > 0 && --depth_ == 0) batch_.reset();
}

}  // namespace qt
