/*
 * Writes the prefix's registry and reports the outcome as an exit code: 0 when every value was
 * written, 1 when a write failed, 2 when the resolution reads as zero. Text values go through one
 * helper that opens, writes and closes the key on each call, so no handle outlives a call.
 */
#include "prefix_settings.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

bool setString(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // REG_SZ data is counted in bytes with its terminator: "grab" is (4 + 1) * 2 = 10 bytes.
    const auto bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    const bool set = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    bytes) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return set;
}

}  // namespace

// Every program of the prefix opens in one virtual desktop of the screen's size, and the
// Chinese texts find a face with their glyphs under the names the program and Wine ask for.
int setup() {
    const wchar_t* replacements = L"Software\\Wine\\Fonts\\Replacements";
    const wchar_t* links = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
    const wchar_t* cjk = L"wqy-microhei.ttc,WenQuanYi Micro Hei";
    // The chain stops at the first failed write; the values before it stay written.
    const bool done =
        setString(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer", L"Desktop", L"grab") &&
        setString(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", L"grab",
                  L"1280x1024") &&
        setString(HKEY_CURRENT_USER, replacements, L"\x5B8B\x4F53", L"WenQuanYi Micro Hei") &&
        setString(HKEY_CURRENT_USER, replacements, L"SimSun", L"WenQuanYi Micro Hei") &&
        setString(HKEY_LOCAL_MACHINE, links, L"Tahoma", cjk) &&
        setString(HKEY_LOCAL_MACHINE, links, L"MS Shell Dlg", cjk);
    return done ? 0 : 1;
}

int scale(const wchar_t* dotsPerInch) {
    const DWORD value = static_cast<DWORD>(std::wcstoul(dotsPerInch, nullptr, 10));
    // wcstoul gives 0 for text that does not start with a number, so such text ends here before
    // the registry is touched.
    if (value == 0) return 2;
    HKEY desktop = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &desktop, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    const bool set = RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&value),
                                    sizeof(value)) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    return set ? 0 : 1;
}

int store(int count, wchar_t** pairs) {
    const std::wstring key = std::wstring(L"Software\\Vorlik\\Vorlik_grab\\") + pairs[0];
    // Clears the form first, so a key left out of the new pairs does not keep its old value.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // With count 5, the form and two pairs, i takes 1 and 3; with count 1 the form is only
    // cleared.
    for (int i = 1; i + 1 < count; i += 2) {
        if (!setString(HKEY_CURRENT_USER, key.c_str(), pairs[i], pairs[i + 1])) return 1;
    }
    return 0;
}
