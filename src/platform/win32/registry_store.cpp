// Registry access in the wide forms; the model's UTF-8 texts are converted here.
#include "platform/win32/registry_store.h"

#include <windows.h>

#include <limits>
#include <string>

#include "forms/failure.h"
#include "platform/win32/utf16.h"

namespace win32 {

namespace {

std::wstring sectionPath(const std::string& application, const std::string& section) {
    return L"Software\\Vorlik\\" + widen(application) + L"\\" + widen(section);
}

[[noreturn]] void fail(const std::string& what, LSTATUS status) {
    throw forms::Failure(what + " (error " + std::to_string(status) + ")");
}

}  // namespace

// Asks for the size, reads into a buffer made for it, and starts over if the value no longer fits.
// A missing key or value gives nullopt; other errors throw forms::Failure.
std::optional<std::string> RegistryStore::get(const std::string& application,
                                              const std::string& section, const std::string& key) {
    const std::wstring path = sectionPath(application, section);
    const std::wstring name = widen(key);
    std::wstring buffer;
    // The value may grow between asking its size and reading it: ask again.
    for (;;) {
        DWORD bytes = 0;
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ,
                                      nullptr, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return std::nullopt;
        if (status != ERROR_SUCCESS) fail("setting " + key + " cannot be read", status);
        // The size is in bytes and includes the closing NUL. For "abc" it is 8, so the buffer gets
        // 8 / 2 + 1 = 5 characters; the extra one keeps it from being empty even at size 0.
        buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        // The call takes the buffer's capacity in bytes here and overwrites it, so it is set anew
        // on each pass.
        bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                              buffer.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return std::nullopt;
        if (status != ERROR_SUCCESS) fail("setting " + key + " cannot be read", status);
        break;
    }
    // A REG_SZ ends at its first NUL, whatever the data holds after it.
    buffer.resize(buffer.find(L'\0'));
    return narrow(buffer);
}

void RegistryStore::set(const std::string& application, const std::string& section,
                        const std::string& key, const std::string& text) {
    const std::wstring value = widen(text);
    // REG_SZ data is stored with its NUL: "abc" takes (3 + 1) * 2 = 8 bytes. The check below keeps
    // the later cast to DWORD from cutting the size short.
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    if (bytes > (std::numeric_limits<DWORD>::max)()) throw forms::Failure("setting too long");

    HKEY sectionKey = nullptr;
    // Opens the section's key, or creates it along with any missing parents, so the first write
    // needs no setup.
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, sectionPath(application, section).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &sectionKey, nullptr);
    if (status != ERROR_SUCCESS) fail("settings section " + section + " cannot be written", status);
    status =
        RegSetValueExW(sectionKey, widen(key).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(bytes));
    // Closed before the status is looked at, because fail throws and the handle would leak.
    RegCloseKey(sectionKey);
    if (status != ERROR_SUCCESS) fail("setting " + key + " cannot be written", status);
}

}  // namespace win32
