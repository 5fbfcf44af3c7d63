// The runtime's facts and services against the real system.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check.h"
#include "forms/failure.h"
#include "forms/screen_scale.h"
#include "platform/win32/system_paths.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_runtime.h"

namespace {

// A null module handle stands for the running program itself, so this is the test program's own
// path, used both to plant copies of it and to start it again.
std::wstring modulePath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// A folder of its own below the temporary folder, removed with its content at the end.
struct TempFolder {
    // GetTempPathW returns a path that already ends in a backslash, so the name is appended
    // directly. Process id and tick count keep separate runs apart.
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"grab_win32core_" + std::to_wstring(GetCurrentProcessId()) +
               L"_" + std::to_wstring(GetTickCount());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        // SHFileOperationW reads a list of names that ends at an empty one, so the path needs two
        // closing nulls: this one and the one that c_str() supplies.
        const std::wstring from = path + L'\0';
        SHFILEOPSTRUCTW remove{};
        remove.wFunc = FO_DELETE;
        remove.pFrom = from.c_str();
        remove.fFlags = FOF_NO_UI;
        SHFileOperationW(&remove);
    }
    std::string utf8() const { return win32::narrow(path); }
    std::wstring path;
};

// CREATE_NEW creates an empty file and fails on one that already exists. Closing the handle at
// once lets the test change the file's attributes and the folder be removed.
void writeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(file);
}

// Files put in the program's folder and the current folder for the test, removed at the end.
struct PlantedPrograms {
    // Plants copies of the test program itself, under every name in every folder. A copy that does
    // get started therefore understands --write-args and leaves a file as evidence.
    explicit PlantedPrograms(const std::vector<std::wstring>& folders,
                             const std::vector<std::wstring>& names) {
        for (const std::wstring& folder : folders) {
            for (const std::wstring& name : names) {
                const std::wstring path = folder + L"\\" + name;
                // TRUE makes the copy fail where the name is already taken, and only successful
                // copies are recorded, so the destructor never deletes a file that was there
                // before.
                if (CopyFileW(modulePath().c_str(), path.c_str(), TRUE)) paths.push_back(path);
            }
        }
    }
    ~PlantedPrograms() {
        for (const std::wstring& path : paths) DeleteFileW(path.c_str());
    }
    std::vector<std::wstring> paths;
};

// The result has no trailing backslash. A path without any backslash comes back whole, since rfind
// then yields npos.
std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// Windows paths differ in case without naming different folders, so both sides of a comparison go
// through this. The text is taken by value and changed in place.
std::wstring lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

WIN32_TEST(Runtime, ApplicationFactsComeFromTheModuleAndItsVersionResource) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    const std::string path = win32::narrow(modulePath());
    EXPECT_EQ(runtime.exeBaseName(), std::string("grab_win32core_tests"));
    EXPECT_EQ(runtime.appFolder(), path.substr(0, path.find_last_of('\\')));
    const forms::Version version = runtime.version();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.revision, 15);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // description starts with this text, whatever follows it.
    EXPECT_EQ(runtime.fileDescription().rfind("多功能抓屏程序。", 0), 0u);
    EXPECT_TRUE(runtime.appIcon() != 0);
    EXPECT_EQ(runtime.pathSeparator(), '\\');
}

WIN32_TEST(Runtime, ScreenFactsUseTheRealResolution) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // Whole twips per pixel, so that the whole screen converts back to all of its pixels.
    EXPECT_EQ(runtime.twipsPerPixelX(), forms::wholeTwipsPerPixel(dpi));
    // The division must come out at the exact pixel count: at 96 dpi a pixel is 15 twips, so 1920
    // pixels are 28800 twips, and 28800 / 15 is 1920 again.
    EXPECT_EQ(runtime.screenWidthTwips() / runtime.twipsPerPixelX(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(runtime.screenHeightTwips() / runtime.twipsPerPixelY(),
              GetSystemMetrics(SM_CYSCREEN));
}

WIN32_TEST(Runtime, FirstDirEntryHonoursTheAttributeMask) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    TempFolder folder;
    writeFile(folder.path + L"\\plain.txt");
    writeFile(folder.path + L"\\hidden.txt");
    SetFileAttributesW((folder.path + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW((folder.path + L"\\sub").c_str(), nullptr);
    const std::string base = folder.utf8();
    // The mask holds Windows attribute bits: 2 admits hidden entries and 16 folders, while 63
    // includes both. With 0, the hidden file and the folder are not found even by their exact
    // names, and "*.txt" must pass over hidden.txt whichever entry the system lists first. An
    // empty string means no match.
    const struct {
        std::string path;
        int mask;
        std::string first;
    } cases[] = {
        {base + "\\", 63, "."},
        {base + "\\missing\\", 63, ""},
        {base + "\\plain.txt", 0, "plain.txt"},
        {base + "\\hidden.txt", 0, ""},
        {base + "\\hidden.txt", 2, "hidden.txt"},
        {base + "\\sub", 0, ""},
        {base + "\\sub", 16, "sub"},
        {base + "\\*.txt", 0, "plain.txt"},
        {base + "\\nothing*", 63, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(runtime.firstDirEntry(c.path, c.mask), c.first);
}

WIN32_TEST(Runtime, TimersTickOnceOrUntilStopped) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    int once = 0;
    int repeated = 0;
    bool waited = false;
    // The loop looks at its condition after each message, so a last timer ends each wait.
    const auto waitMs = [&](int ms) {
        // The flag is still true from the previous wait; without this reset the second wait would
        // end at once.
        waited = false;
        runtime.startTimer(ms, false, [&] { waited = true; });
        runtime.runUntil([&] { return waited; });
    };
    runtime.startTimer(20, false, [&] { ++once; });
    const forms::TimerId id = runtime.startTimer(20, true, [&] { ++repeated; });
    waitMs(400);
    EXPECT_EQ(once, 1);
    // In 400 ms a 20 ms timer could tick about 20 times; asking for 5 leaves room for coarse
    // timers and a busy machine.
    EXPECT_TRUE(repeated >= 5);
    runtime.stopTimer(id);
    const int stopped = repeated;
    // Long enough for about seven more ticks, so a timer that was still running would show in the
    // count.
    waitMs(150);
    EXPECT_EQ(repeated, stopped);
}

WIN32_TEST(Runtime, StartedProgramGetsEveryArgumentAndTheWindowStyle) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    TempFolder folder;
    const std::string out = folder.utf8() + "\\args.bin";
    // Each argument is a hard case for command line quoting: a space with a backslash right before
    // the closing quote, embedded quotes, an empty argument that must not vanish, and characters
    // outside ASCII.
    const std::vector<std::string> arguments = {"Z:\\a folder\\", "say \"hi\" & exit", "",
                                                "照片.bmp"};
    forms::ProgramStart start;
    start.program = win32::narrow(modulePath());
    // The started program is this one again: wmain sees --write-args, writes its show-window value
    // as a first line, then each further argument with its closing null.
    start.arguments = {"--write-args", out};
    start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
    start.style = forms::WindowStyle::Minimized;
    runtime.startProgram(start);

    std::wstring written;
    // Polls for at most 200 times 50 ms, ten seconds, because the file is written by another
    // process.
    for (int i = 0; i < 200 && written.empty(); ++i) {
        Sleep(50);
        std::ifstream in(win32::widen(out).c_str(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The style line "2\n" is 32 00 0A 00 in UTF-16, so two zero bytes in a row first occur at
        // the end of the first argument. A file that is missing, empty or cut inside a character
        // is read again in the next round.
        if (bytes.size() % 2 == 0 && bytes.find(std::string(2, '\0')) != std::string::npos) {
            written.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        }
    }
    const std::size_t line = written.find(L'\n');
    EXPECT_TRUE(line != std::wstring::npos);
    if (line == std::wstring::npos) return;
    // 2 is SW_SHOWMINIMIZED, the value the child finds in its startup information.
    EXPECT_EQ(win32::narrow(written.substr(0, line)), std::string("2"));
    std::vector<std::string> received;
    // Cuts the rest at each null. For the empty argument the null is found at the starting
    // position itself, so an empty string is still added and the count stays right.
    for (std::size_t at = line + 1; at < written.size();) {
        const std::size_t end = written.find(L'\0', at);
        received.push_back(win32::narrow(written.substr(at, end - at)));
        at = end + 1;
    }
    EXPECT_EQ(received.size(), arguments.size());
    for (std::size_t i = 0; i < received.size() && i < arguments.size(); ++i) {
        EXPECT_EQ(received[i], arguments[i]);
    }
}

WIN32_TEST(Runtime, StartingAMissingProgramFails) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    forms::ProgramStart start;
    start.program = "Z:\\no\\such\\program.exe";
    EXPECT_THROW(runtime.startProgram(start), forms::Failure);
}

// A program in a download folder beside grab.exe, or in the folder it was started in, named
// like a system program, is never started in its place; a program the user picked is.
WIN32_TEST(Runtime, SystemProgramsNeverComeFromBesideTheProgramOrTheCurrentFolder) {
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    // Declared before the planted copies and so destroyed after them: the copies are deleted
    // first, then the folder.
    TempFolder current;
    const std::wstring beside = folderOf(modulePath());
    const PlantedPrograms planted({beside, current.path},
                                  {L"explorer.exe", L"mspaint.exe", L"grab_planted.exe"});
    // Two folders times three names. With fewer copies in place, the checks below could pass
    // without proving anything.
    EXPECT_EQ(planted.paths.size(), std::size_t{6});
    wchar_t started[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, started);
    SetCurrentDirectoryW(current.path.c_str());

    // Besides lying in neither planted folder, the path found must name an existing file, so an
    // invented path does not pass either.
    const auto notPlanted = [&](const std::wstring& found) {
        const std::wstring folder = lower(folderOf(found));
        return folder != lower(beside) && folder != lower(current.path) &&
               GetFileAttributesW(found.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    for (const wchar_t* name : {L"explorer", L"explorer.exe"}) {
        EXPECT_TRUE(notPlanted(win32::programPath(name)));
    }
    // Wine has no picture editor: then it cannot be found at all.
    try {
        EXPECT_TRUE(notPlanted(win32::programPath(L"mspaint.exe")));
    } catch (const forms::Failure&) {
    }

    const std::string out = current.utf8() + "\\planted.bin";
    forms::ProgramStart start;
    // A bare name that exists only as planted copies, one beside the program and one in the
    // current folder, so starting it has to fail.
    start.program = "grab_planted.exe";
    start.arguments = {"--write-args", out};
    EXPECT_THROW(runtime.startProgram(start), forms::Failure);
    EXPECT_TRUE(GetFileAttributesW(win32::widen(out).c_str()) == INVALID_FILE_ATTRIBUTES);

    // With its full path the same copy is the user's own choice: programPath must return it
    // unchanged, and the start must succeed.
    start.program = win32::narrow(beside + L"\\grab_planted.exe");
    EXPECT_TRUE(win32::programPath(win32::widen(start.program)) == win32::widen(start.program));
    runtime.startProgram(start);
    bool ran = false;
    for (int i = 0; i < 200 && !ran; ++i) {
        Sleep(50);
        ran = GetFileAttributesW(win32::widen(out).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    EXPECT_TRUE(ran);
    // Windows does not remove a folder that is a process's current one, so this has to happen
    // before the temporary folder's destructor runs.
    SetCurrentDirectoryW(started);
    // The copy that ran holds its file until it has ended.
    const std::wstring ranFrom = win32::widen(start.program);
    // Deleting succeeds only after the copy has ended, so the loop also waits for it, ten seconds
    // at most. The later attempt in the destructor of the planted copies then finds nothing, which
    // does no harm.
    for (int i = 0; i < 200 && !DeleteFileW(ranFrom.c_str()); ++i) Sleep(50);
}
