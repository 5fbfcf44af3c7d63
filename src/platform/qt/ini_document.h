// The lines of an INI settings file: sections of key=value entries, values kept as they stand
// in the file, so that an entry nobody reads is written back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qt::ini {

class IniDocument {
  public:
    // Never fails, and takes time in proportion to the size: what is not a section or an
    // entry (a comment, a line without '=') is dropped, and a value that would not stand on
    // its own line once written back (cut off by the end of the file) is rewritten so that it
    // does, reading as it read before.
    static IniDocument parse(std::string_view bytes);

    // The escaped value, or null when there is no such entry.
    const std::string* find(std::string_view section, std::string_view key) const;
    void set(std::string_view section, std::string_view key, std::string raw);
    // Parsing these bytes gives this document again.
    std::string bytes() const;

    bool operator==(const IniDocument&) const = default;

  private:
    struct Entry {
        std::string key;
        std::string raw;
        bool operator==(const Entry&) const = default;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> byKey;
        bool operator==(const Section&) const = default;
    };
    Section& section(std::string_view name);

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace qt::ini
