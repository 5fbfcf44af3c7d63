// The in-memory settings store of the tests.
#include "fakes/memory_store.h"

#include "forms/failure.h"

namespace settings {

std::optional<std::string> MemoryStore::get(const std::string& application,
                                            const std::string& section, const std::string& key) {
    // Logged before the lookup, so read also holds keys that were missing or could not be read.
    read.push_back(key);
    const Address address{application, section, key};
    // This check comes before the lookup, so an address listed as unreadable fails even without an
    // entry.
    if (unreadable.count(address)) throw forms::Failure("unreadable entry: " + key);
    return entry(application, section, key);
}

void MemoryStore::set(const std::string& application, const std::string& section,
                      const std::string& key, const std::string& text) {
    // With 2 here, two calls succeed and the third throws. The counter then stays at 0, so later
    // calls throw as well, leaving entries and written untouched.
    if (writesBeforeFailure) {
        if (*writesBeforeFailure <= 0) throw forms::Failure("the store cannot be written");
        --*writesBeforeFailure;
    }
    entries[{application, section, key}] = text;
    written.push_back(key);
}

std::optional<std::string> MemoryStore::entry(const std::string& application,
                                              const std::string& section,
                                              const std::string& key) const {
    // Reads the map directly, so a test can inspect the store without adding to read or meeting a
    // scripted failure.
    auto it = entries.find({application, section, key});
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

}  // namespace settings
