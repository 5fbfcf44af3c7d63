// Choosing the start folder of the folder browser and cleaning up its answer.
#include "dialogs/folder_browser.h"

#include <cstdint>

namespace dialogs {

namespace {

constexpr std::uint32_t BIF_RETURNONLYFSDIRS = 0x1;
constexpr std::uint32_t BIF_STATUSTEXT = 0x4;
constexpr std::uint32_t BIF_EDITBOX = 0x10;
constexpr std::uint32_t BIF_NEWDIALOGSTYLE = 0x40;
constexpr std::uint32_t BIF_BROWSEINCLUDEFILES = 0x4000;

}  // namespace

std::string BrowseForFolder(Pickers& pickers, DialogMemory& memory, forms::Runtime& runtime,
                            std::string& startPath, forms::Form*& owner, const std::string& title,
                            bool includeFiles) {
    std::string start = startPath;
    if (start.empty()) start = memory.LastDir;
    if (start.empty()) start = runtime.currentDirectory();
    // The caller's string holds the start folder actually used while the dialog is open; the
    // answer replaces it at the end.
    startPath = start;
    memory.BrowseInitPath = start + '\0';
    // The active form is written back through the reference. It may be null as well, and the
    // request then carries handle 0.
    if (owner == nullptr) owner = runtime.activeForm();

    FolderRequest request;
    request.owner = owner ? owner->hWnd() : 0;
    request.title = title;
    request.startFolder = start;
    // Exactly one of the first two flags is set: files are listed, or only file-system folders can
    // be chosen.
    request.flags = (includeFiles ? BIF_BROWSEINCLUDEFILES : BIF_RETURNONLYFSDIRS) |
                    BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_STATUSTEXT;
    request.includeFiles = includeFiles;
    request.onSelectionChanged = [](const std::string& path) { return path; };

    std::string text;
    // Anything from the first NUL on is cut off; a cancel leaves text empty.
    if (const auto chosen = pickers.browseForFolder(request))
        text = chosen->substr(0, chosen->find('\0'));
    const char separator = runtime.pathSeparator();
    if (text.size() > 1 && text.back() == separator) text.pop_back();

    // Stored after the clean-up, so caller, memory and return value agree. After a cancel both are
    // empty, and a next call with them unchanged starts in the current directory.
    startPath = text;
    memory.LastDir = text;
    return text;
}

}  // namespace dialogs
