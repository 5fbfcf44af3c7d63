// The settings store in the registry: HKEY_CURRENT_USER\Software\Vorlik\<application>\<section>,
// one REG_SZ value per key.
#pragma once

#include "settings/settings_store.h"

namespace win32 {

class RegistryStore : public settings::SettingsStore {
  public:
    // A value of another type than REG_SZ is unreadable: get fails.
    std::optional<std::string> get(const std::string& application, const std::string& section,
                                   const std::string& key) override;
    void set(const std::string& application, const std::string& section, const std::string& key,
             const std::string& text) override;
};

}  // namespace win32
