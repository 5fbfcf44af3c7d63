/*
 * Finds where an executable module lies and what its version resource says, and returns both as an
 * AppFacts. readAppFacts fetches the full path once, cuts it into folder and base name, then
 * passes the same path to readVersionResource, which fills in the optional fields it can read.
 */
#include "platform/win32/app_facts.h"

#include <cwchar>
#include <vector>

#include "platform/win32/utf16.h"

namespace win32 {

namespace {

// A return value equal to the buffer size means the path was cut off, so the buffer doubles (260,
// 520, ...) until the path fits with its terminator. Empty when the call fails.
std::wstring modulePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// Each early return leaves the fields not yet read absent; the version stays set even when the
// description cannot be found.
void readVersionResource(const std::wstring& path, AppFacts& facts) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return;

    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length) &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        // The third field is always 0; the revision is the fourth.
        facts.version = forms::Version{static_cast<int>(HIWORD(fixed->dwFileVersionMS)),
                                       static_cast<int>(LOWORD(fixed->dwFileVersionMS)),
                                       static_cast<int>(LOWORD(fixed->dwFileVersionLS))};
    }

    struct Translation {
        WORD language;
        WORD codePage;
    };
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation)) {
        return;
    }
    // Only the first language of the table is used. Language 0x0804 with code page 0x04b0 asks for
    // the block "080404b0".
    const auto* translation = static_cast<const Translation*>(value);
    wchar_t query[64];
    std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translation->language,
                  translation->codePage);
    if (VerQueryValueW(block.data(), query, &value, &length) && length > 0) {
        facts.fileDescription = narrow(static_cast<const wchar_t*>(value));
    }
}

}  // namespace

AppFacts readAppFacts(HMODULE module) {
    AppFacts facts;
    const std::wstring path = modulePath(module);
    const std::size_t slash = path.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: C:\Tools\app.v2.exe gives the folder C:\Tools and the base
    // name app.v2.
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    facts.folder = narrow(folder);
    facts.baseName = narrow(name);
    readVersionResource(path, facts);
    return facts;
}

}  // namespace win32
