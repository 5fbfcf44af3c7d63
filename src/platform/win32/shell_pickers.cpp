// SHBrowseForFolderW with its callback and GetOpenFileNameW / GetSaveFileNameW, in the
// wide forms; the model's UTF-8 texts are converted here.
#include "platform/win32/shell_pickers.h"

#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "platform/win32/utf16.h"

namespace win32 {

namespace {

// What the browse callback needs while the dialog is open; handed over in lParam.
struct BrowseContext {
    std::wstring startFolder;
    const dialogs::FolderRequest* request = nullptr;
    bool startSelected = false;  // the tree has reported the start folder as its selection
};

bool sameFolder(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b}) {
        while (path->size() > 3 && path->back() == L'\\') path->pop_back();
    }
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The tree finds the start folder by walking down its items, expanding each on the way. Under
// Wine a first walk now and then ends without selecting it, and the dialog opens at its root,
// while a second walk, over the items expanded by then, finds it. The message answers nothing
// useful, but the tree reports each selection it makes: the walk is repeated only while the
// start folder has not been reported.
void selectStartFolder(HWND dialog, BrowseContext& context) {
    constexpr int kWalks = 3;
    for (int walk = 0; walk < kWalks && !context.startSelected; ++walk) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(context.startFolder.c_str()));
    }
}

int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM parameter, LPARAM data) {
    auto* context = reinterpret_cast<BrowseContext*>(data);
    // No exception may unwind through the shell; a failed step is skipped.
    try {
        if (message == BFFM_INITIALIZED) {
            selectStartFolder(dialog, *context);
        } else if (message == BFFM_SELCHANGED) {
            wchar_t path[MAX_PATH] = {};
            if (!SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path)) {
                return 0;
            }
            if (sameFolder(path, context->startFolder)) context->startSelected = true;
            if (!context->request->onSelectionChanged) return 0;
            const std::wstring status = widen(context->request->onSelectionChanged(narrow(path)));
            // wParam: the position of the path's NUL, counted from 1; the dialog ignores it.
            SendMessageW(dialog, BFFM_SETSTATUSTEXTW, lstrlenW(path) + 1,
                         reinterpret_cast<LPARAM>(status.c_str()));
        }
    } catch (...) {
    }
    return 0;
}

// Name, NUL, pattern, NUL for each entry, and one more NUL; empty when there is none.
std::wstring joinFilters(const std::vector<dialogs::FileFilter>& filters) {
    std::wstring joined;
    for (const dialogs::FileFilter& filter : filters) {
        joined += widen(filter.name);
        joined += L'\0';
        joined += widen(filter.pattern);
        joined += L'\0';
    }
    if (!joined.empty()) joined += L'\0';
    return joined;
}

const wchar_t* orNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// The answer in the file buffer: the path and its NUL; or, for several files, the folder
// and the names, each ended by a NUL, and the closing NUL.
std::wstring answerOf(const std::wstring& buffer, const OPENFILENAMEW& dialog) {
    const std::size_t firstNul = buffer.find(L'\0');
    if (firstNul == std::wstring::npos) return {};
    const bool several = (dialog.Flags & OFN_ALLOWMULTISELECT) != 0 && dialog.nFileOffset > 0 &&
                         dialog.nFileOffset == firstNul + 1;
    if (!several) return buffer.substr(0, firstNul + 1);
    const std::size_t end = buffer.find(std::wstring(2, L'\0'), firstNul);
    if (end == std::wstring::npos) return {};
    return buffer.substr(0, end + 2);
}

}  // namespace

ShellPickers::~ShellPickers() {
    if (comReady_) CoUninitialize();
}

std::optional<std::string> ShellPickers::browseForFolder(const dialogs::FolderRequest& request) {
    if (!comReady_) {
        // The new dialog style needs an apartment-threaded COM on this thread.
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        comReady_ = SUCCEEDED(hr);
    }
    BrowseContext context{widen(request.startFolder), &request};
    const std::wstring title = widen(request.title);

    BROWSEINFOW info{};
    info.hwndOwner = reinterpret_cast<HWND>(request.owner);
    info.lpszTitle = title.c_str();
    info.ulFlags = request.flags;
    info.lpfn = browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&context);

    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const bool hasPath = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    // A confirmed item without a file-system path answers the empty text.
    return hasPath ? narrow(path) : std::string();
}

std::string ShellPickers::chooseFile(const dialogs::FileRequest& request) {
    if (request.kind < 0 || request.kind > 2) return {};
    // Blanks then a NUL: the name box starts out blank, and what the dialog leaves unwritten
    // stays blank.
    constexpr DWORD kBufferChars = 2047;
    std::wstring file(kBufferChars, L' ');
    file.back() = L'\0';
    std::wstring fileTitle = file;
    const std::wstring filters = joinFilters(request.filters);
    const std::wstring initialFolder = widen(request.initialFolder);
    const std::wstring title = widen(request.title);
    const std::wstring defaultExtension = widen(request.defaultExtension);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = nullptr;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpstrFilter = orNull(filters);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kBufferChars;
    dialog.lpstrFileTitle = fileTitle.data();
    dialog.nMaxFileTitle = kBufferChars;
    dialog.lpstrInitialDir = orNull(initialFolder);
    dialog.lpstrTitle = orNull(title);
    // The dialog would otherwise leave the process in the folder the user last looked at.
    dialog.Flags = request.flags | OFN_NOCHANGEDIR;
    dialog.lpstrDefExt = orNull(defaultExtension);

    const BOOL confirmed =
        request.kind == 2 ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!confirmed) return {};
    return narrow(answerOf(file, dialog));
}

}  // namespace win32
