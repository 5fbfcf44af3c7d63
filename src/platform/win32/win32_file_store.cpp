// The temporary file lives beside its final name, so publishing is a rename inside one
// folder; without MOVEFILE_REPLACE_EXISTING the rename refuses a name that exists.
#include "platform/win32/win32_file_store.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "forms/failure.h"
#include "platform/win32/utf16.h"

namespace win32 {

namespace {

[[noreturn]] void fail(const std::string& what, DWORD error) {
    throw forms::Failure(what + " (error " + std::to_string(error) + ")");
}

// Up to and including the last separator: "C:\\" stays a root, and "" is the current folder.
std::string folderOf(const std::string& path) {
    const std::size_t last = path.find_last_of("\\/:");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

constexpr char kTemporaryPrefix[] = ".grab-";

// ".grab-p<process id>-<ten letters>.tmp": unique enough to make a clash rare (CREATE_NEW
// settles the rest), and it names the process that may still be writing it.
std::string temporaryName(unsigned attempt) {
    static std::uint64_t counter = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.QuadPart) ^
                        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                        (++counter << 20) ^ attempt;
    mix *= 0x9E3779B97F4A7C15ull;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name(kTemporaryPrefix);
    name += 'p';
    name += std::to_string(GetCurrentProcessId());
    name += '-';
    for (int i = 0; i < 10; ++i, mix /= 36) name += digits[mix % 36];
    return name + ".tmp";
}

// The process a temporary name was made by; 0 for a name of another shape.
DWORD writerOf(const std::string& name) {
    const std::size_t start = sizeof kTemporaryPrefix - 1;
    if (name.compare(0, start + 1, std::string(kTemporaryPrefix) + "p") != 0) return 0;
    const std::size_t dash = name.find('-', start + 1);
    if (dash == std::string::npos || dash == start + 1 || dash - start - 1 > 10) return 0;
    const std::string digits = name.substr(start + 1, dash - start - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long long id = std::stoull(digits);
    return id > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(id);
}

// A process id that is still in use keeps its files: its copy may be about to name one.
bool processAlive(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

class Win32NewFile : public capture::NewFile {
  public:
    Win32NewFile(HANDLE file, std::string folder, std::wstring temporaryPath)
        : file_(file), folder_(std::move(folder)), temporaryPath_(std::move(temporaryPath)) {}

    ~Win32NewFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (!published_) DeleteFileW(temporaryPath_.c_str());
    }

    void write(const void* data, std::size_t size) override {
        if (file_ == INVALID_HANDLE_VALUE) throw forms::Failure("the file is closed");
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD done = 0;
            if (!WriteFile(file_, bytes, part, &done, nullptr) || done == 0)
                fail("cannot write a file in " + folder_, GetLastError());
            bytes += done;
            size -= done;
        }
    }

    void sync() override {
        if (file_ == INVALID_HANDLE_VALUE) throw forms::Failure("the file is closed");
        if (!FlushFileBuffers(file_)) fail("cannot put a file in " + folder_ + " on the disk", GetLastError());
    }

    void close() override {
        if (file_ == INVALID_HANDLE_VALUE) return;
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) fail("cannot write a file in " + folder_, GetLastError());
    }

    bool publish(const std::string& path) override {
        if (file_ != INVALID_HANDLE_VALUE) throw forms::Failure("the file is still open");
        if (published_) throw forms::Failure("the file has its name already");
        if (folderOf(path) != folder_) throw forms::Failure(path + " is not in " + folder_);
        if (MoveFileExW(temporaryPath_.c_str(), widen(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
            published_ = true;
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
        fail("cannot name " + path, error);
    }

  private:
    HANDLE file_;
    std::string folder_;
    std::wstring temporaryPath_;
    bool published_ = false;
};

}  // namespace

void Win32FileStore::sweepOnce(const std::string& folder) {
    {
        const std::lock_guard lock(sweptMutex_);
        if (!swept_.insert(folder).second) return;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE search =
        FindFirstFileW(widen(folder + kTemporaryPrefix + "*.tmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string name = narrow(entry.cFileName);
        const DWORD writer = writerOf(name);
        // A file still open in any process refuses the deletion: it is written right now.
        if (writer != 0 && !processAlive(writer)) DeleteFileW(widen(folder + name).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

std::unique_ptr<capture::NewFile> Win32FileStore::create(const std::string& path) {
    const std::string folder = folderOf(path);
    sweepOnce(folder);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring temporaryPath = widen(folder + temporaryName(attempt));
        const HANDLE file = CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            try {
                return std::make_unique<Win32NewFile>(file, folder, temporaryPath);
            } catch (...) {
                CloseHandle(file);
                DeleteFileW(temporaryPath.c_str());
                throw;
            }
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            fail("cannot create a file in " + (folder.empty() ? std::string(".") : folder), error);
    }
    throw forms::Failure("no free temporary name in " + folder);
}

}  // namespace win32
