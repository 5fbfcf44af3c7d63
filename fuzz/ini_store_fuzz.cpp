// The INI settings store reading a file of any content: every entry is a text, absent or a
// failure, and a write of one entry keeps the file readable and the other entries as they were.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "forms/failure.h"
#include "platform/qt/ini_settings_store.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

const char* const kKeys[] = {"P",   "ChOp",   "Op0",   "Op1",      "Op2",
                             "Op3", "Check1", "Text1", "Text1List"};

// A memory file system where there is one: each write of the store syncs the file to disk.
std::filesystem::path root() {
    static const std::filesystem::path path =
        (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path()) /
        ("grab-fuzz-ini-" + std::to_string(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    std::filesystem::create_directories(root() / "Vorlik");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string application = "Vorlik_fuzz";
    qt::IniSettingsStore store(root().string());
    const std::filesystem::path file = store.filePath(application);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // An unreadable entry reads as "refused", kept apart from an absent one.
    const auto read = [&](const char* key) -> std::optional<std::string> {
        try {
            return store.get(application, "Form1", key);
        } catch (const forms::Failure&) {
            return "refused";
        }
    };
    std::map<std::string, std::optional<std::string>> before;
    for (const char* key : kKeys) before[key] = read(key);
    // A write drops the damage, reads back as written and leaves every other entry as it was.
    store.set(application, "Form1", "P", "/tmp/it's \"here\"\n$(x)/");
    check(read("P") == "/tmp/it's \"here\"\n$(x)/");
    for (const char* key : kKeys) check(key == std::string("P") || read(key) == before[key]);

    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
