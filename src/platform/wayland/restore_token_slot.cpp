/*
 * Reads and writes one settings entry and remembers in stored_ the value last loaded or written,
 * so that save() can skip a write that would change nothing; load() must run first for that
 * comparison to know what earlier runs kept.
 */
#include "platform/wayland/restore_token_slot.h"

#include <optional>

#include "forms/failure.h"

namespace wayland {

RestoreTokenSlot::RestoreTokenSlot(settings::SettingsStore& store, std::string application,
                                   std::string key)
    : store_(&store), application_(std::move(application)), key_(std::move(key)) {}

std::string RestoreTokenSlot::load() {
    if (store_ == nullptr) return {};
    std::optional<std::string> text;
    forms::goOn([&] { text = store_->get(application_, ProgramSection, key_); });
    stored_ = text.value_or(std::string());
    return stored_;
}

bool RestoreTokenSlot::save(const std::string& token) {
    // An empty token leaves the stored one in place, and having nothing to write counts as
    // success.
    if (store_ == nullptr || token.empty() || token == stored_) return true;
    const bool written = forms::goOn([&] { store_->set(application_, ProgramSection, key_, token); });
    if (written) stored_ = token;
    return written;
}

}  // namespace wayland
