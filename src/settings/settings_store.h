// The per-user settings store: texts addressed by application, section and key.
#pragma once

#include <optional>
#include <string>

namespace settings {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored text, or nothing when there is no such entry. Fails (forms::Failure) when
    // the entry exists but cannot be read as text.
    virtual std::optional<std::string> get(const std::string& application, const std::string& section,
                                           const std::string& key) = 0;
    // Writes the text, replacing what was there. Fails when the store cannot be written.
    virtual void set(const std::string& application, const std::string& section,
                     const std::string& key, const std::string& text) = 0;
};

}  // namespace settings
