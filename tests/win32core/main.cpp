// Runs the back end's tests; started as "--write-args FILE ..." it is instead the program
// that the start test launches, and writes the arguments it received to FILE.
#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "check.h"

int wmain() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count >= 3 && std::wstring(arguments[1]) == L"--write-args") {
        FILE* out = _wfopen(arguments[2], L"wb");
        if (!out) return 1;
        STARTUPINFOW startup{};
        GetStartupInfoW(&startup);
        const std::wstring style = std::to_wstring(startup.wShowWindow) + L"\n";
        std::fwrite(style.data(), sizeof(wchar_t), style.size(), out);
        for (int i = 3; i < count; ++i) {
            std::fwrite(arguments[i], sizeof(wchar_t), wcslen(arguments[i]) + 1, out);
        }
        std::fclose(out);
        return 0;
    }
    LocalFree(arguments);
    return check::runAll();
}
