// A helper the end-to-end tests run in the Wine prefix of grab.exe: it prepares the prefix,
// stores settings, and answers questions about the windows of the virtual desktop; copied
// to a viewer's name it records how the program started it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "prefix_settings.h"
#include "recording_viewer.h"
#include "serve.h"

int wmain(int argc, wchar_t** argv) {
    if (runsAsViewer()) return recordArguments(argc - 1, argv + 1);
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    // Window places in screen pixels whatever the desktop's scaling, as the program has them.
    if (verb == L"serve") {
        SetProcessDPIAware();
        return serve();
    }
    if (verb == L"setup") return setup();
    if (verb == L"scale" && argc == 3) return scale(argv[2]);
    if (verb == L"store" && argc > 2 && argc % 2 == 1) return store(argc - 2, argv + 2);
    std::fputs("usage: probe.exe serve | setup | scale DPI | store FORM [KEY VALUE]...\n",
               stderr);
    return 2;
}
