// Capture files in a real folder: written whole under a temporary name, never replacing a
// file, and refused where the folder cannot take them.
#include "platform/win32/win32_file_store.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "forms/failure.h"
#include "platform/win32/utf16.h"

namespace {

// An empty folder of the test, with a Chinese name; removed with what is left in it.
struct Folder {
    std::string path;  // ends in "\"
    Folder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = win32::narrow(temp) + "抓图文件" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryW(win32::widen(path).c_str(), nullptr);
    }
    ~Folder() {
        for (const std::string& name : names()) DeleteFileW(win32::widen(path + name).c_str());
        RemoveDirectoryW(win32::widen(path).c_str());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW(win32::widen(path + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") found.push_back(win32::narrow(name));
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return found;
    }
    std::string read(const std::string& name) const {
        HANDLE file = CreateFileW(win32::widen(path + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        char buffer[256];
        DWORD done = 0;
        ReadFile(file, buffer, sizeof buffer, &done, nullptr);
        CloseHandle(file);
        return std::string(buffer, done);
    }
};

void writeText(capture::NewFile& file, const std::string& text) {
    file.write(text.data(), text.size());
}

// A whole file holding text, published under the name it was made for; whether it took it.
bool saveWhole(win32::Win32FileStore& store, const std::string& path, const std::string& text) {
    const std::unique_ptr<capture::NewFile> file = store.create(path);
    writeText(*file, text);
    file->close();
    return file->publish(path);
}

}  // namespace

WIN32_TEST(Win32FileStore, PublishesAWholeFileUnderItsName) {
    Folder folder;
    win32::Win32FileStore store;
    {
        const std::unique_ptr<capture::NewFile> file =
            store.create(folder.path + "Vorlik_Cap_1.bmp");
        writeText(*file, "BM");
        writeText(*file, "pixels");
        // Nothing carries the capture's name until it is published.
        EXPECT_EQ(folder.read("Vorlik_Cap_1.bmp"), std::string("<missing>"));
        file->close();
        EXPECT_TRUE(file->publish(folder.path + "Vorlik_Cap_1.bmp"));
    }
    EXPECT_TRUE(folder.names() == std::vector<std::string>{"Vorlik_Cap_1.bmp"});
    EXPECT_EQ(folder.read("Vorlik_Cap_1.bmp"), std::string("BMpixels"));
}

WIN32_TEST(Win32FileStore, NeverReplacesAnExistingFile) {
    Folder folder;
    win32::Win32FileStore store;
    EXPECT_TRUE(saveWhole(store, folder.path + "Vorlik_Cap_1.bmp", "old"));
    {
        const std::unique_ptr<capture::NewFile> file =
            store.create(folder.path + "Vorlik_Cap_1.bmp");
        writeText(*file, "new");
        file->close();
        EXPECT_TRUE(!file->publish(folder.path + "Vorlik_Cap_1.bmp"));
        EXPECT_EQ(folder.read("Vorlik_Cap_1.bmp"), std::string("old"));
        // The refused file stays for the next name.
        EXPECT_TRUE(file->publish(folder.path + "Vorlik_Cap_2.bmp"));
        EXPECT_THROW(file->publish(folder.path + "Vorlik_Cap_3.bmp"), forms::Failure);
    }
    EXPECT_EQ(folder.names().size(), 2u);
    EXPECT_EQ(folder.read("Vorlik_Cap_2.bmp"), std::string("new"));
}

WIN32_TEST(Win32FileStore, AFileNeverPublishedLeavesNothing) {
    Folder folder;
    win32::Win32FileStore store;
    {
        const std::unique_ptr<capture::NewFile> file =
            store.create(folder.path + "Vorlik_Cap_1.bmp");
        writeText(*file, "half");
        EXPECT_THROW(file->publish(folder.path + "Vorlik_Cap_1.bmp"), forms::Failure);
        EXPECT_EQ(folder.names().size(), 1u);
    }
    EXPECT_TRUE(folder.names().empty());
}

WIN32_TEST(Win32FileStore, OnlyTheFolderOfTheFileTakesIt) {
    Folder folder;
    Folder other;
    win32::Win32FileStore store;
    const std::unique_ptr<capture::NewFile> file = store.create(folder.path + "Vorlik_Cap_1.bmp");
    file->close();
    EXPECT_THROW(file->publish(folder.path + "sub\\Vorlik_Cap_1.bmp"), forms::Failure);
    EXPECT_THROW(file->publish("Vorlik_Cap_1.bmp"), forms::Failure);
}

WIN32_TEST(Win32FileStore, RefusesFoldersThatCannotTakeAFile) {
    Folder folder;
    win32::Win32FileStore store;
    EXPECT_TRUE(saveWhole(store, folder.path + "plain.txt", ""));
    const std::string cases[] = {
        folder.path + "missing\\Vorlik_Cap_1.bmp",
        folder.path + "plain.txt\\Vorlik_Cap_1.bmp",  // a file, not a folder
        // Read-only for every user, root included: the kernel's /proc under Wine's Z: drive.
        "Z:\\proc\\Vorlik_Cap_1.bmp",
    };
    for (const std::string& path : cases) EXPECT_THROW(store.create(path), forms::Failure);
    EXPECT_TRUE(folder.names() == std::vector<std::string>{"plain.txt"});
}

namespace {

// A process id that no running process has.
DWORD endedProcessId() {
    for (DWORD id = 0xFFFFFFF0u;; id -= 4) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process && GetLastError() == ERROR_INVALID_PARAMETER) return id;
        if (process) CloseHandle(process);
    }
}

void plant(const Folder& folder, const std::string& name) {
    const HANDLE file = CreateFileW(win32::widen(folder.path + name).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    WriteFile(file, "BM", 2, nullptr, nullptr);
    CloseHandle(file);
}

bool has(const Folder& folder, const std::string& name) {
    for (const std::string& found : folder.names()) {
        if (found == name) return true;
    }
    return false;
}

}  // namespace

// What a killed copy left is removed at the next capture into the folder; a file of a copy
// that still runs, or one that some process holds open, stays.
WIN32_TEST(Win32FileStore, TemporariesOfEndedCopiesGoAtTheNextCapture) {
    Folder folder;
    const std::string ended = ".grab-p" + std::to_string(endedProcessId()) + "-abcdefghij.tmp";
    const std::string held = ".grab-p" + std::to_string(endedProcessId()) + "-heldheldhe.tmp";
    const std::string running =
        ".grab-p" + std::to_string(GetCurrentProcessId()) + "-klmnopqrst.tmp";
    const std::string foreign = ".grab-notes.tmp";
    for (const std::string& name : {ended, held, running, foreign}) plant(folder, name);
    const HANDLE holder = CreateFileW(win32::widen(folder.path + held).c_str(), GENERIC_READ, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(holder != INVALID_HANDLE_VALUE);

    win32::Win32FileStore store;
    EXPECT_TRUE(saveWhole(store, folder.path + "Vorlik_Cap_1.bmp", "BM"));
    EXPECT_TRUE(!has(folder, ended));
    EXPECT_TRUE(has(folder, held));
    EXPECT_TRUE(has(folder, running));
    EXPECT_TRUE(has(folder, foreign));
    EXPECT_TRUE(has(folder, "Vorlik_Cap_1.bmp"));
    CloseHandle(holder);
}
