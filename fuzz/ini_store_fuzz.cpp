// The INI settings store reading a file of any content: every entry is a text, absent or a
// failure, and a write over the file keeps it readable.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "forms/failure.h"
#include "platform/x11/ini_settings_store.h"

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

// A serialized value in the file may claim a length of gigabytes; Qt asks for that much
// memory and copes when it is refused, as the system refuses it outside the sanitizer.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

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
    // One file name throughout: a new one each time would grow the settings cache.
    const std::string application = "Vorlik_fuzz";
    x11::IniSettingsStore store(root().string());
    const std::filesystem::path file = store.filePath(application);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    for (const char* key : kKeys) {
        try {
            store.get(application, "Form1", key);
        } catch (const forms::Failure&) {
        }
    }
    // A write replaces damage by what could be read, and then reads back as written.
    store.set(application, "Form1", "P", "/tmp/it's \"here\"\n$(x)/");
    const std::optional<std::string> back = store.get(application, "Form1", "P");
    check(back && *back == "/tmp/it's \"here\"\n$(x)/");

    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
