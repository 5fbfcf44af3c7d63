// The settings store on Linux: one INI file per application below the user's config folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/settings_store.h"

namespace qt {

class IniSettingsStore : public settings::SettingsStore {
  public:
    // configRoot holds the Vorlik folder; the default is $XDG_CONFIG_HOME, else ~/.config.
    explicit IniSettingsStore(std::string configRoot = defaultConfigRoot());
    ~IniSettingsStore() override;

    static std::string defaultConfigRoot();
    // $configRoot/Vorlik/<application>.ini; it may be a symbolic link to the file.
    std::string filePath(const std::string& application) const;

    // An entry that is not plain text (a list, a byte array, a variant) fails as unreadable;
    // it is never decoded, and a write of another entry keeps it as it stands in the file.
    // A file that is not a regular file, or one too large, fails every read and write and is
    // left as it is.
    std::optional<std::string> get(const std::string& application, const std::string& section,
                                   const std::string& key) override;
    // Outside a batch written to disk at once, replacing the file whole; a file that cannot
    // be written fails. Lines that are neither entries nor sections are dropped.
    void set(const std::string& application, const std::string& section, const std::string& key,
             const std::string& text) override;

    // In a batch the file is read once, for the first read; the first write reads it again
    // under a lock held until the batch ends, so that no other program writes in between,
    // and commitBatch writes it once, unless nothing changed.
    void beginBatch(const std::string& application) override;
    void commitBatch() override;
    void endBatch() noexcept override;

  private:
    struct Batch;
    Batch& batchFor(const std::string& application, std::unique_ptr<Batch>& single);

    std::string configRoot_;
    int depth_ = 0;
    std::unique_ptr<Batch> batch_;
};

}  // namespace qt
