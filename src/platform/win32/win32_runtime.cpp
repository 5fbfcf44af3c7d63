/*
 * Provides the forms runtime through Win32 calls and pumps the messages of the thread it runs on.
 * The constructor gathers screen facts, icons and window classes first, because forms' windows
 * build on them. Peers then enter peers_, and peerOfWindow leads from a window handle back to its
 * form for key routing, the active form and message box owners. The two loops, runUntil and
 * doEvents, both hand their messages to dispatch, so keys behave alike in either. When the last
 * peer leaves, a quit message is posted, and each loop that takes it posts it again for the loop
 * around it.
 */
#include "platform/win32/win32_runtime.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "forms/failure.h"
#include "forms/form.h"
#include "forms/screen_scale.h"
#include "platform/win32/command_line.h"
#include "platform/win32/line_window.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/system_paths.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_form_peer.h"

namespace win32 {

namespace {

// Reads the thread's error code when called, so call it straight after the failed API call;
// another call in between may replace the code.
std::string lastError(const std::string& what) {
    return what + " (error " + std::to_string(GetLastError()) + ")";
}

// The attributes that keep an entry out of a listing unless the mask asks for them.
constexpr DWORD kSpecialAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// With Alt held the key arrives as WM_SYSKEYDOWN, which does not count here.
bool isArrowKeyDown(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    return message.wParam == VK_LEFT || message.wParam == VK_RIGHT || message.wParam == VK_UP ||
           message.wParam == VK_DOWN;
}

}  // namespace

Win32Runtime::Win32Runtime(HINSTANCE instance)
    : instance_(instance), facts_(readAppFacts(instance)), timers_(instance) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    HDC screen = GetDC(nullptr);
    dpiX_ = GetDeviceCaps(screen, LOGPIXELSX);
    dpiY_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A reading of zero or less must not reach the twips conversion. At 96 dpi, 1440 twips to the
    // inch give 15 per pixel, the value the fields start with.
    if (dpiX_ <= 0) dpiX_ = 96;
    if (dpiY_ <= 0) dpiY_ = 96;
    twipsPerPixelX_ = forms::wholeTwipsPerPixel(dpiX_);
    twipsPerPixelY_ = forms::wholeTwipsPerPixel(dpiY_);
    QueryPerformanceFrequency(&frequency_);

    // Loaded without LR_SHARED, so the runtime owns both icons and the destructor has to destroy
    // them. A failed load leaves a null handle.
    bigIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(GRAB_ICON_APP), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(GRAB_ICON_APP),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    // Comes after the icon loads because the form class is registered with both handles.
    Win32FormPeer::registerClass(instance, bigIcon_, smallIcon_);
    registerLineClass(instance);
    timers_.onFailure = [this](const std::string& what) { reportFailure(what); };
}

Win32Runtime::~Win32Runtime() {
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

// The peer keeps references to the runtime and the form, so both must outlive it.
std::unique_ptr<forms::FormPeer> Win32Runtime::createPeer(forms::Form& form) {
    return std::make_unique<Win32FormPeer>(*this, form);
}

// Covers the primary monitor only: 1920 pixels at 15 twips each give 28800.
double Win32Runtime::screenWidthTwips() const {
    return GetSystemMetrics(SM_CXSCREEN) * twipsPerPixelX();
}

double Win32Runtime::screenHeightTwips() const {
    return GetSystemMetrics(SM_CYSCREEN) * twipsPerPixelY();
}

void Win32Runtime::setMousePointer(forms::MousePointer pointer) {
    pointer_ = pointer;
    // While the mouse is captured no WM_SETCURSOR comes, so the shape changes now.
    SetCursor(
        LoadCursorW(nullptr, pointer == forms::MousePointer::Crosshair ? IDC_CROSS : IDC_ARROW));
}

// GetActiveWindow sees only this thread's windows, so the result is null while another program is
// active, and also while a message box is.
forms::Form* Win32Runtime::activeForm() const {
    Win32FormPeer* peer = peerOfWindow(GetActiveWindow());
    return peer ? &peer->form() : nullptr;
}

forms::Version Win32Runtime::version() const {
    if (!facts_.version) throw forms::Failure("the program has no version information");
    return *facts_.version;
}

std::string Win32Runtime::fileDescription() const {
    if (!facts_.fileDescription) throw forms::Failure("the program has no file description");
    return *facts_.fileDescription;
}

forms::NativeHandle Win32Runtime::appIcon() const {
    return reinterpret_cast<forms::NativeHandle>(bigIcon_);
}

void Win32Runtime::startProgram(const forms::ProgramStart& start) {
    std::vector<std::wstring> arguments;
    for (const std::string& argument : start.arguments) arguments.push_back(widen(argument));
    // Named in full, so that CreateProcessW searches nowhere for it.
    const std::wstring program = programPath(widen(start.program));
    // Not const, because CreateProcessW may write into the command line buffer it is given.
    std::wstring line = commandLine(program, arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Without this flag wShowWindow would be ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(start.style);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw forms::Failure(lastError("cannot start " + start.program));
    }
    // Closing the handles does not end the new process; it runs on and nobody waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void Win32Runtime::messageBox(const std::string& text, forms::MessageIcon icon) {
    const HWND active = GetActiveWindow();
    const HWND owner = peerOfWindow(active) ? active : nullptr;
    // The icon's numeric value goes straight into the flags, so the MessageIcon values must equal
    // the MB_ICON bits.
    UINT flags = MB_OK | MB_SETFOREGROUND | static_cast<UINT>(icon);
    // Without an owner the box still keeps every window of the program from input.
    if (!owner) flags |= MB_TASKMODAL;
    if (!MessageBoxW(owner, widen(text).c_str(), widen(messageTitle()).c_str(), flags)) {
        throw forms::Failure(lastError("cannot show a message box"));
    }
}

std::string Win32Runtime::messageTitle() const {
    // The program's title is its main window's caption, the first form loaded.
    if (!peers_.empty()) {
        const std::string& caption = peers_.front()->form().caption();
        // Trims spaces at both ends: for two spaces, "Grab" and one space, first is 2 and the last
        // non-space is 5, so 4 characters are taken. An empty or blank caption falls through to
        // the base name.
        const std::size_t first = caption.find_first_not_of(' ');
        if (first != std::string::npos) {
            return caption.substr(first, caption.find_last_not_of(' ') - first + 1);
        }
    }
    return facts_.baseName;
}

void Win32Runtime::beep() { MessageBeep(MB_OK); }

void Win32Runtime::doEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The quit message has been removed from the queue, so it is posted again for the
            // enclosing loop, and pumping stops at once.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(message);
    }
}

std::string Win32Runtime::currentDirectory() const {
    // The first call returns the size with the terminator, the second the length without it: 7,
    // then 6, for a six-character folder. A copied value not below length means the folder changed
    // to a longer one in between, or that the first call failed.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    const DWORD copied = GetCurrentDirectoryW(length, folder.data());
    if (copied == 0 || copied >= length) throw forms::Failure(lastError("no current directory"));
    folder.resize(copied);
    return narrow(folder);
}

// Only a file really made tells: the folder's attributes say nothing of its access rights.
bool Win32Runtime::folderWritable(const std::string& folder) const {
    wchar_t probe[MAX_PATH];
    // The unique number 0 makes the call create the file itself, so it has to be deleted
    // afterwards.
    if (GetTempFileNameW(widen(folder).c_str(), L"grb", 0, probe) == 0) return false;
    DeleteFileW(probe);
    return true;
}

std::string Win32Runtime::picturesFolder() const {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path))) {
        // The path must be freed after a failure too; freeing null does nothing.
        CoTaskMemFree(path);
        throw forms::Failure("no pictures folder");
    }
    const std::string folder = narrow(path);
    CoTaskMemFree(path);
    return folder;
}

std::string Win32Runtime::firstDirEntry(const std::string& path, int attributeMask) const {
    std::wstring pattern = widen(path);
    // A trailing backslash asks for the folder's contents; otherwise the last part of the path is
    // itself the name or wildcard to match.
    if (!pattern.empty() && pattern.back() == L'\\') pattern += L'*';
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Finding no match is an ordinary answer, given as an empty string; other errors throw.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_NO_MORE_FILES) {
            return {};
        }
        throw forms::Failure(lastError("cannot list " + path));
    }
    std::string name;
    const DWORD allowed = static_cast<DWORD>(attributeMask) & kSpecialAttributes;
    do {
        // An entry passes when it has no special attribute beyond those allowed. With mask 2
        // (hidden), an entry that is hidden and system (6) leaves 4 and is skipped, while a plain
        // file passes under every mask.
        if ((entry.dwFileAttributes & kSpecialAttributes & ~allowed) == 0) {
            name = narrow(entry.cFileName);
            break;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return name;
}

// The counter starts at an arbitrary point, so only differences between two results mean anything.
double Win32Runtime::monotonicSeconds() const {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency_.QuadPart);
}

forms::TimerId Win32Runtime::startTimer(int ms, bool repeating, std::function<void()> callback) {
    return timers_.start(ms, repeating, std::move(callback));
}

void Win32Runtime::stopTimer(forms::TimerId id) { timers_.stop(id); }

void Win32Runtime::post(std::function<void()> task) { timers_.post(std::move(task)); }

// Neither throws nor opens a window, so it suits failures in timer callbacks, which have no caller
// to catch them.
void Win32Runtime::reportFailure(const std::string& what) {
    const std::wstring line = widen("grab: " + what + "\n");
    OutputDebugStringW(line.c_str());
    std::fputs(("grab: " + what + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void Win32Runtime::dispatch(MSG& message) {
    if (message.message == WM_KEYUP || message.message == WM_SYSKEYUP) {
        // Key preview: the form hears the key before the control with the focus.
        if (Win32FormPeer* peer = peerOfWindow(message.hwnd)) peer->keyUp(message.wParam);
    }
    // The key-up handler may have closed the form, so it is looked up again.
    if (Win32FormPeer* peer = peerOfWindow(message.hwnd)) {
        // Must be read before IsDialogMessageW, which may move the focus.
        const HWND focusBefore = GetFocus();
        // A true result means the message has been fully handled, so it must not be dispatched a
        // second time.
        if (IsDialogMessageW(peer->window(), &message)) {
            if (isArrowKeyDown(message)) {
                // Arrows move the focus within a group but click no plain option button.
                if (Win32FormPeer* still = peerOfWindow(message.hwnd)) {
                    still->arrowMovedFocus(focusBefore);
                }
            }
            return;
        }
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// The condition is tested only between messages, so a change that makes done() true must come with
// a message, or the loop stays blocked in GetMessageW. If it holds at the start, no message is
// taken.
bool Win32Runtime::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // -1 reports an error rather than a message, so there is nothing to dispatch.
        if (got == -1) return false;
        dispatch(message);
    }
    return true;
}

// Stores a bare pointer without ownership, so a peer must be removed before it is destroyed. The
// order of entry matters: messageTitle uses the front one.
void Win32Runtime::addPeer(Win32FormPeer& peer) { peers_.push_back(&peer); }

void Win32Runtime::removePeer(Win32FormPeer& peer) {
    peers_.erase(std::remove(peers_.begin(), peers_.end(), &peer), peers_.end());
    if (peers_.empty()) PostQuitMessage(0);
}

// GA_ROOT follows parents but not owners: a control leads to its form, while a message box owned
// by a form is its own root and gives nullptr.
Win32FormPeer* Win32Runtime::peerOfWindow(HWND window) const {
    if (!window) return nullptr;
    const HWND root = GetAncestor(window, GA_ROOT);
    for (Win32FormPeer* peer : peers_) {
        if (peer->window() == root) return peer;
    }
    return nullptr;
}

}  // namespace win32
