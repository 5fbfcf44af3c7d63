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
    virtual std::optional<std::string> get(const std::string& application,
                                           const std::string& section, const std::string& key) = 0;
    // Writes the text, replacing what was there. Fails when the store cannot be written.
    virtual void set(const std::string& application, const std::string& section,
                     const std::string& key, const std::string& text) = 0;

    // A run of reads or writes of one application's entries that belong together, such as a
    // form's restore or save (see SettingsBatch). A store kept in one file may answer the
    // reads from one reading of it, and keep the writes until commitBatch writes them at once;
    // what is not committed when the outermost batch ends is dropped. Batches nest. A store
    // that writes each entry on its own has nothing to gain and keeps these as they are.
    // Never fails: a store that cannot be read fails the reads, as without a batch.
    virtual void beginBatch(const std::string& /*application*/) {}
    // Fails when the entries set so far cannot be written; they are dropped then.
    virtual void commitBatch() {}
    virtual void endBatch() noexcept {}
};

// A batch for as long as the object lives.
class SettingsBatch {
  public:
    SettingsBatch(SettingsStore& store, const std::string& application) : store_(store) {
        store_.beginBatch(application);
    }
    ~SettingsBatch() { store_.endBatch(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

    void commit() { store_.commitBatch(); }

  private:
    SettingsStore& store_;
};

}  // namespace settings
