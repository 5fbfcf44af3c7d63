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
#include "platform/qt/ini_document.h"
#include "platform/qt/ini_settings_store.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

const char* const kKeys[] = {"P",   "ChOp",   "Op0",   "Op1",      "Op2",
                             "Op3", "Check1", "Text1", "Text1List"};

// A private folder on a memory file system where there is one. The process works inside it
// (give the fuzzer absolute paths), so the store sees the same paths in every run and a run
// from a fixed seed repeats the one before.
std::filesystem::path folder() {
    static const std::filesystem::path path =
        (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path()) /
        ("grab-fuzz-ini-" + std::to_string(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    std::filesystem::create_directories(folder() / "Vorlik");
    std::filesystem::current_path(folder());
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every entry of the file, not only those the program reads, is written back as it read.
    const qt::ini::IniDocument parsed =
        qt::ini::IniDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    check(qt::ini::IniDocument::parse(parsed.bytes()) == parsed);

    const std::string application = "Vorlik_fuzz";
    qt::IniSettingsStore store(".");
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
