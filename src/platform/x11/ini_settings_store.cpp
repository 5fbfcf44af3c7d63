// Reading and writing the INI file through QSettings, one short-lived QSettings per call.
#include "platform/x11/ini_settings_store.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <cstdlib>

#include "forms/failure.h"

namespace x11 {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString keyPath(const std::string& section, const std::string& key) {
    return fromUtf8(section) + QLatin1Char('/') + fromUtf8(key);
}

void commit(QSettings& file, const std::string& path) {
    file.sync();
    if (file.status() != QSettings::NoError) throw forms::Failure("cannot write " + path);
}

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
    QSettings file(QFile::decodeName(filePath(application).c_str()), QSettings::IniFormat);
    const QVariant value = file.value(keyPath(section, key));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() != QMetaType::QString) throw forms::Failure("not a text entry: " + key);
    return value.toString().toStdString();
}

void IniSettingsStore::set(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& text) {
    const std::string path = filePath(application);
    const QString name = QFile::decodeName(path.c_str());
    const QString address = keyPath(section, key);
    QMap<QString, QVariant> salvaged;
    {
        QSettings file(name, QSettings::IniFormat);
        // Parses every section now, so that damage shows before the write and not in it.
        const QStringList keys = file.allKeys();
        if (file.status() == QSettings::NoError) {
            file.setValue(address, fromUtf8(text));
            return commit(file, path);
        }
        if (file.status() != QSettings::FormatError) throw forms::Failure("cannot read " + path);
        for (const QString& k : keys) salvaged.insert(k, file.value(k));
    }
    // QSettings reports only the first error it meets, so a write over a damaged file could
    // fail unseen; the file is replaced by what could be read from it instead.
    if (!QFile::remove(name)) throw forms::Failure("cannot replace " + path);
    QSettings file(name, QSettings::IniFormat);
    for (auto it = salvaged.cbegin(); it != salvaged.cend(); ++it)
        file.setValue(it.key(), it.value());
    file.setValue(address, fromUtf8(text));
    commit(file, path);
}

}  // namespace x11
