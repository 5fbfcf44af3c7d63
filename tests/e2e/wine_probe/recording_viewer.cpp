/*
 * Decides from the executable's own file name whether the process acts as the viewer, and logs its
 * arguments beside that executable.
 */
#include "recording_viewer.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <string>

#include "text.h"

namespace {

std::wstring ownPath() {
    std::wstring path(32768, L'\0');
    // The string is cut to the length the call returned, so no padding nulls reach the suffix
    // test.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace

bool runsAsViewer() {
    std::wstring path = ownPath();
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    const std::wstring ending = L"viewer.exe";
    return path.size() >= ending.size() &&
           path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
}

int recordArguments(int count, wchar_t** arguments) {
    std::string record = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) record += utf8(arguments[i]) + "\n";
    // Binary: the lines end in "\n" alone, as the Linux viewer writes them.
    FILE* log = _wfopen((ownPath() + L".record").c_str(), L"ab");
    if (!log) return 1;
    const bool written = std::fwrite(record.data(), 1, record.size(), log) == record.size();
    // fclose comes first so that the file is closed after a short write too; its result counts
    // because buffered data may reach the disk only there.
    return std::fclose(log) == 0 && written ? 0 : 1;
}
