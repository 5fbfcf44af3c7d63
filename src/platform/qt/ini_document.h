// The lines of an INI settings file: sections of key=value entries, values kept as they stand
// in the file, so that an entry nobody reads is written back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qt::ini {

class IniDocument {
  public:
    // Never fails: what is not a section or an entry (a comment, a line without '=') is dropped.
    static IniDocument parse(std::string_view bytes);

    // The escaped value, or null when there is no such entry.
    const std::string* find(std::string_view section, std::string_view key) const;
    void set(std::string_view section, std::string_view key, std::string raw);
    std::string bytes() const;

  private:
    struct Entry {
        std::string key;
        std::string raw;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    Section& section(std::string_view name);

    std::vector<Section> sections_;
};

}  // namespace qt::ini
