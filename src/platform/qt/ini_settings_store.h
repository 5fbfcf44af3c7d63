// The settings store on Linux: one INI file per application below the user's config folder.
#pragma once

#include <optional>
#include <string>

#include "settings/settings_store.h"

namespace qt {

class IniSettingsStore : public settings::SettingsStore {
  public:
    // configRoot holds the Vorlik folder; the default is $XDG_CONFIG_HOME, else ~/.config.
    explicit IniSettingsStore(std::string configRoot = defaultConfigRoot());

    static std::string defaultConfigRoot();
    // $configRoot/Vorlik/<application>.ini
    std::string filePath(const std::string& application) const;

    // An entry that is not plain text (a list, a byte array, a variant) fails as unreadable;
    // it is never decoded, and a write of another entry keeps it as it stands in the file.
    std::optional<std::string> get(const std::string& application, const std::string& section,
                                   const std::string& key) override;
    // Written to disk at once, replacing the file whole; a file that cannot be written fails,
    // and so does one too large to read. Lines that are neither entries nor sections are dropped.
    void set(const std::string& application, const std::string& section, const std::string& key,
             const std::string& text) override;

  private:
    std::string configRoot_;
};

}  // namespace qt
