// A settings store in memory, with the failures of a damaged or read-only store on request.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "settings/settings_store.h"

namespace settings {

class MemoryStore : public SettingsStore {
  public:
    using Address = std::tuple<std::string, std::string, std::string>;  // application, section, key

    std::optional<std::string> get(const std::string& application, const std::string& section,
                                   const std::string& key) override;
    void set(const std::string& application, const std::string& section, const std::string& key,
             const std::string& text) override;

    // The entry's text without going through get, or nothing.
    std::optional<std::string> entry(const std::string& application, const std::string& section,
                                     const std::string& key) const;

    std::map<Address, std::string> entries;
    // Entries that exist but cannot be read: get fails for them.
    std::set<Address> unreadable;
    // After this many more successful writes every write fails; nothing means never.
    std::optional<int> writesBeforeFailure;
    // Keys in the order they were written successfully.
    std::vector<std::string> written;
    // Keys in the order they were asked for.
    std::vector<std::string> read;
};

}  // namespace settings
