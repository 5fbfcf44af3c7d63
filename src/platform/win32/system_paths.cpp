// SearchPathW with an explicit list of folders, so neither the current folder nor the
// program's folder is searched; App Paths as the shell reads it.
#include "platform/win32/system_paths.h"

#include <windows.h>

#include <vector>

#include "forms/failure.h"
#include "platform/win32/utf16.h"

namespace win32 {

namespace {

std::wstring windowsFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw forms::Failure("the Windows folder is unknown");
    return {path, length};
}

bool isBareName(const std::wstring& program) {
    return program.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring searchIn(const std::wstring& folders, const std::wstring& name) {
    std::vector<wchar_t> found(MAX_PATH);
    for (;;) {
        const DWORD length = SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                         static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (length == 0) return {};
        if (length < found.size()) return {found.data(), length};
        found.resize(length);
    }
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program an App Paths key names, the user's before the machine's; empty when none does.
std::wstring appPath(std::wstring name) {
    if (name.find(L'.') == std::wstring::npos) name += L".exe";
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        DWORD bytes = 0;
        if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr,
                         nullptr, &bytes) != ERROR_SUCCESS)
            continue;
        std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr,
                         value.data(), &bytes) != ERROR_SUCCESS)
            continue;
        std::wstring path = value.data();
        // The value may stand in quotes, as the shell writes paths with blanks.
        if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
            path = path.substr(1, path.size() - 2);
        if (!isBareName(path) && path.size() > 2 && path[1] == L':' && isFile(path)) return path;
    }
    return {};
}

std::wstring fullPath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::vector<wchar_t> full(length);
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    return written == 0 || written >= length ? path : std::wstring(full.data(), written);
}

}  // namespace

std::wstring systemFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw forms::Failure("the system folder is unknown");
    return {path, length};
}

std::wstring programPath(const std::wstring& program) {
    if (!isBareName(program)) return fullPath(program);
    std::wstring found = searchIn(systemFolder() + L';' + windowsFolder(), program);
    if (found.empty()) found = appPath(program);
    if (found.empty())
        throw forms::Failure("cannot find " + narrow(program) + " in the system folders");
    return found;
}

void loadLibrariesFromTheSystemFolderOnly() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace win32
