// Reads back what Explorer's properties show of an executable: the version resource (the
// fixed version and the strings of its first translation) and the sizes of its first icon.
// Prints one "name=value" line each, in UTF-8; run under Wine by scripts/test-packages.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Gives an empty string when the conversion fails (size 0) and when the text is empty (size 1),
// because a length of -1 makes the count include the terminating NUL.
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    // The string is made one shorter than the count, and the second call puts its NUL on the
    // string's own terminator: "abc" counts 4 and gives a string of length 3.
    std::string result(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// The console's code page would garble the Chinese strings, so bytes go out as they are.
void printLine(const std::string& name, const std::string& value) {
    const std::string line = name + "=" + value + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

std::string dotted(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// Fails when the version resource, its fixed part or its translation can't be read. The fixed
// versions may already be printed by then, so false doesn't mean that nothing was written. The
// pointers VerQueryValueW returns lead into info, which must stay alive and unchanged while they
// are read.
bool printVersion(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return false;
    std::vector<std::uint8_t> info(size);
    if (!GetFileVersionInfoW(path, 0, size, info.data())) return false;

    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    printLine("FixedFileVersion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    printLine("FixedProductVersion", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));

    // The value is an array of WORD pairs, language then code page, and its length is in bytes, so
    // one pair needs 4.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < 2 * sizeof(WORD))
        return false;
    const auto* translation = static_cast<const WORD*>(value);
    // The pair names the string block as eight hex digits: 0x0409 and 0x04B0 give "040904b0",
    // which takes 9 of the 16 places with its NUL.
    wchar_t language[16];
    wsprintfW(language, L"%04x%04x", translation[0], translation[1]);
    printLine("Translation", utf8(language));
    const std::wstring block = std::wstring(L"\\StringFileInfo\\") + language + L"\\";
    for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"ProductName",
                                L"ProductVersion", L"OriginalFilename", L"CompanyName"}) {
        const std::wstring query = block + name;
        // A string the block lacks is left out of the output and doesn't make the result false.
        if (VerQueryValueW(info.data(), query.c_str(), &value, &length) && length > 0)
            printLine(utf8(name), utf8(static_cast<const wchar_t*>(value)));
    }
    return true;
}

// Stores the first name through the pointer passed as found, then returns FALSE to end the
// enumeration there.
BOOL CALLBACK firstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    *reinterpret_cast<LPWSTR*>(found) = name;
    return FALSE;
}

#pragma pack(push, 2)
// Packing to 2 keeps the entry at the resource's 14 bytes; natural alignment would pad it to 16
// and misplace every entry after the first.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// The entries start right after the 6 header bytes, and the array of one stands for count of them.
struct GroupHeader {
    WORD reserved, type, count;
    GroupEntry entries[1];
};
#pragma pack(pop)

// Explorer shows the first icon group; its entries list the picture sizes (0 means 256).
bool printIcon(const wchar_t* path) {
    // Mapped as data, the program's resources can be read without running any of its code.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return false;
    LPWSTR group = nullptr;
    EnumResourceNamesW(module, RT_GROUP_ICON, firstGroup, reinterpret_cast<LONG_PTR>(&group));
    // A missing group passes null down to header and leaves sizes empty, so every path from here
    // reaches FreeLibrary.
    HRSRC resource = group ? FindResourceW(module, group, RT_GROUP_ICON) : nullptr;
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const auto* header = loaded ? static_cast<const GroupHeader*>(LockResource(loaded)) : nullptr;
    std::string sizes;
    if (header != nullptr) {
        for (WORD i = 0; i < header->count; ++i) {
            const GroupEntry& entry = header->entries[i];
            if (!sizes.empty()) sizes += ",";
            sizes += std::to_string(entry.width ? entry.width : 256) + "x" +
                     std::to_string(entry.height ? entry.height : 256);
        }
    }
    // The header points into the module, so the sizes are collected before it is released.
    FreeLibrary(module);
    if (sizes.empty()) return false;
    printLine("IconSizes", sizes);
    return true;
}

}  // namespace

// Both parts are tried even if the first fails. The exit code is 0 when both were printed, 1 when
// either is missing and 2 for a wrong argument count.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        printLine("error", "usage: version_info <program.exe>");
        return 2;
    }
    const bool version = printVersion(argv[1]);
    if (!version) printLine("error", "no version resource");
    const bool icon = printIcon(argv[1]);
    if (!icon) printLine("error", "no icon group");
    return version && icon ? 0 : 1;
}
