// The real folder and file dialogs, driven from inside their modal loops: what is typed or
// selected comes back in the shape the portable code expects.
#include "platform/win32/shell_pickers.h"

#include <windows.h>

#include <string>

#include "check.h"
#include "dialog_driver.h"
#include "platform/win32/utf16.h"

namespace {

constexpr std::uint32_t kBrowseFlags = 0x55;           // BIF_RETURNONLYFSDIRS | 0x54
constexpr std::uint32_t kOpenOneFlags = 0x201004;      // HIDEREADONLY | FILEMUSTEXIST | LONGNAMES
constexpr std::uint32_t kOpenSeveralFlags = 0x280204;  // ... | ALLOWMULTISELECT | EXPLORER
constexpr std::uint32_t kSaveFlags = 0x200006;         // OVERWRITEPROMPT | HIDEREADONLY | ...
constexpr int kFileNameBox = 0x47c;                    // cmb13, the name box of the dialog

// A folder of the test with a Chinese name and two files in it.
struct Folder {
    std::wstring path;
    // GetTempPathW returns a path that ends in a backslash, so the name is appended directly. The
    // finished path has no backslash at its end, and the expected answers add their own.
    Folder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"抓图测试" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
        for (const wchar_t* name : {L"a.txt", L"b.txt"}) {
            // CREATE_ALWAYS accepts files left by an earlier run. The handle is closed at once,
            // because a share mode of 0 would keep the dialogs and the destructor from opening or
            // deleting the file.
            HANDLE file = CreateFileW((path + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, 0, nullptr);
            CloseHandle(file);
        }
    }
    // The files go first, since RemoveDirectoryW refuses a folder that is not empty.
    ~Folder() {
        for (const wchar_t* name : {L"a.txt", L"b.txt"}) DeleteFileW((path + L"\\" + name).c_str());
        RemoveDirectoryW(path.c_str());
    }
    std::string utf8() const { return win32::narrow(path); }
};

// Built by count because a string made from the literal "\0" would be empty: the conversion stops
// at the first NUL.
std::string nuls(std::size_t count) { return std::string(count, '\0'); }

}  // namespace

// One chosen file comes back as its full path and one NUL. Several come back as the folder, a NUL,
// then each name with a NUL after it and one more NUL to end the list. With several allowed but
// one chosen, the answer has the single-file form again.
WIN32_TEST(ShellPickers, FileDialogAnswersInTheBufferShape) {
    Folder folder;
    win32::ShellPickers pickers;
    const std::string base = folder.utf8();
    const struct {
        int kind;
        std::uint32_t flags;
        std::wstring typed;
        std::string answer;
    } cases[] = {
        {0, kOpenOneFlags, folder.path + L"\\a.txt", base + "\\a.txt" + nuls(1)},
        {1, kOpenSeveralFlags, L"\"a.txt\" \"b.txt\"",
         base + nuls(1) + "a.txt" + nuls(1) + "b.txt" + nuls(2)},
        {1, kOpenSeveralFlags, L"b.txt", base + "\\b.txt" + nuls(1)},
        {2, kSaveFlags, L"新图", base + "\\新图.bmp" + nuls(1)},
    };
    // The folder browser starts at the current folder: a file dialog must not move it.
    wchar_t before[MAX_PATH];
    // Remembered before the first dialog and compared after each one, so a dialog that moves the
    // current folder is caught in its own round.
    GetCurrentDirectoryW(MAX_PATH, before);
    for (const auto& c : cases) {
        dialogs::FileRequest request;
        request.kind = c.kind;
        request.flags = c.flags;
        request.filters = {{"所有文件", "*.*"}, {"*.exe", "*.exe"}};
        // The cases that type bare names depend on this: "b.txt" is looked up here and comes back
        // as a full path.
        request.initialFolder = base;
        request.title = "用来打开抓到的图片的工具:";
        // Completes a name typed without an extension: the save case types two characters and gets
        // them back with ".bmp" added.
        request.defaultExtension = "bmp";
        const std::wstring typed = c.typed;
        // The first callable works on the open dialog while the second is still blocked inside
        // chooseFile; the result of the second is what withSteps returns.
        const std::string answer = dialog_driver::withSteps(
            [typed](HWND dialog) {
                SetDlgItemTextW(dialog, kFileNameBox, typed.c_str());
                dialog_driver::confirm(dialog);
            },
            [&] { return pickers.chooseFile(request); });
        EXPECT_TRUE(answer == c.answer);
        EXPECT_TRUE(dialog_driver::lastCaption() == L"用来打开抓到的图片的工具:");
        wchar_t after[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, after);
        EXPECT_TRUE(std::wstring(after) == before);
    }
}

WIN32_TEST(ShellPickers, CancelledFileDialogAnswersNothing) {
    win32::ShellPickers pickers;
    dialogs::FileRequest request;
    request.flags = kOpenOneFlags;
    const std::string answer = dialog_driver::withSteps(
        dialog_driver::cancel, [&] { return pickers.chooseFile(request); });
    // A cancelled dialog gives an empty string, without even the closing NUL of a real answer.
    EXPECT_TRUE(answer.empty());
}

WIN32_TEST(ShellPickers, FolderBrowserOpensAtTheStartFolder) {
    Folder folder;
    win32::ShellPickers pickers;
    std::string selected;
    dialogs::FolderRequest request;
    request.title = "抓取的图片保存到...";
    request.startFolder = folder.utf8();
    request.flags = kBrowseFlags;
    // Records the folder the browser reports and hands the same path back unchanged.
    request.onSelectionChanged = [&](const std::string& path) {
        selected = path;
        return path;
    };
    // The step confirms without selecting anything, so the chosen folder can only be the one the
    // browser opened at.
    const std::optional<std::string> chosen = dialog_driver::withSteps(
        [](HWND dialog) {
            EXPECT_TRUE(dialog_driver::hasChildText(dialog, L"抓取的图片保存到..."));
            dialog_driver::confirm(dialog);
        },
        [&] { return pickers.browseForFolder(request); });
    EXPECT_TRUE(chosen == std::optional<std::string>(folder.utf8()));
    // The callback has to hear of the initial selection too, as no other selection is made.
    EXPECT_TRUE(selected == folder.utf8());

    // The same request is used again, so a valid start folder alone must not count as a choice
    // when the user cancels.
    const std::optional<std::string> cancelled = dialog_driver::withSteps(
        dialog_driver::cancel, [&] { return pickers.browseForFolder(request); });
    EXPECT_TRUE(!cancelled.has_value());
}
