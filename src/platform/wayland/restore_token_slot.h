// Where a screen cast's restore token is kept between runs: one entry of grab's settings, read
// at start and written only when the portal hands out a different token.
#pragma once

#include <string>

#include "settings/settings_store.h"

namespace wayland {

class RestoreTokenSlot {
  public:
    // Without a store nothing is kept: every run asks the user again.
    RestoreTokenSlot() = default;
    RestoreTokenSlot(settings::SettingsStore& store, std::string application, std::string key);

    // The stored token; empty when there is none or it cannot be read.
    std::string load();
    // Keeps token unless it is the one already stored; false when it could not be written.
    bool save(const std::string& token);

  private:
    settings::SettingsStore* store_ = nullptr;
    std::string application_;
    std::string key_;
    std::string stored_;
};

// The settings section of grab's own entries beside the forms' ones.
inline constexpr const char* ProgramSection = "Program";

}  // namespace wayland
