// A helper the end-to-end tests run in the Wine prefix of grab.exe: it prepares the prefix,
// then answers questions about the windows of the virtual desktop, one line per command,
// and shows the window of known pixels the scenarios capture.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Serves as both class name and title, so the window can also be asked about by this text.
constexpr const wchar_t* kPixelsClass = L"grab-e2e-pixels";
// Private messages start at WM_APP, clear of the system's own numbers.
constexpr UINT kCommand = WM_APP + 1;

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted, and an empty text gives size 0 and an empty result.
std::wstring wide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// The extra character is room for the terminator that GetWindowTextW writes; the resize then cuts
// the string to the characters really copied. A null window gives an empty text.
std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The same pattern as the X window of known pixels of the Linux tests.
unsigned colourAt(int x, int y) {
    // Each channel wraps at 256. At (60, 10) red is 300 & 255 = 44, green is 30 and blue is (60 ^
    // 10) + 64 = 54 + 64 = 118, which together make 0x2C1E76.
    const unsigned r = static_cast<unsigned>(x * 5) & 0xFF;
    const unsigned g = static_cast<unsigned>(y * 3) & 0xFF;
    const unsigned b = static_cast<unsigned>((x ^ y) + 64) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

LRESULT CALLBACK pixelsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Skipping the erase avoids a flash of background before the picture, which fills the client
    // area anyway.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    const int width = client.right, height = client.bottom;
    std::vector<unsigned> pixels(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = colourAt(x, y);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative for rows from the top down; a positive height would show the pattern upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // 32-bit BI_RGB keeps blue in the low byte, then green, then red, which is how colourAt packs
    // them. Rows of whole 4-byte pixels need no padding.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    PAINTSTRUCT paint;
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    EndPaint(window, &paint);
    return 0;
}

// There is always at least one field: an empty line gives one empty field, so answer can read
// command[0] unchecked. Two tabs in a row give an empty field between them.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        // After the last tab, tab is npos and the huge length is cut by substr to the rest of the
        // line.
        fields.push_back(line.substr(from, tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

// The title has to match as a whole, not in part; FindWindowW ignores case.
HWND topLevel(const std::string& title) { return FindWindowW(nullptr, wide(title).c_str()); }

// Left, top, width and height: corners (13, 43) and (307, 217) give "13 43 294 174".
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
}

// The message box of that title: a dialog whose static text has the id MessageBoxW gives it.
HWND messageBox(const std::string& title) {
    const std::wstring name = wide(title);
    // #32770 is the system's class for dialogs. Each step goes on from the box before it, so a
    // hidden dialog of the same title does not hide a visible one behind it.
    for (HWND box = FindWindowW(L"#32770", name.c_str()); box;
         box = FindWindowExW(nullptr, box, L"#32770", name.c_str())) {
        if (IsWindowVisible(box)) return box;
    }
    return nullptr;
}

// Runs on the thread that owns the probe's windows, called from commandProc. A known verb with the
// wrong number of fields falls through to "unknown"; a number that cannot be parsed throws, and
// commandProc answers "bad".
std::string answer(const std::vector<std::string>& command) {
    const std::string& verb = command[0];
    if (verb == "window" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        RECT frame{}, client{};
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        // Turns the client rectangle into screen coordinates like the frame's; the 2 converts both
        // of its corners.
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        // A minimised window still counts as visible for IsWindowVisible, so it is ruled out
        // separately.
        const bool shown = IsWindowVisible(window) && !IsIconic(window);
        return std::string(shown ? "shown " : "hidden ") + rectText(frame) + " " + rectText(client);
    }
    if (verb == "foreground") return utf8(textOf(GetForegroundWindow()));
    if (verb == "message" && command.size() == 2) {
        HWND box = messageBox(command[1]);
        if (!box) return "none";
        // The id 0xFFFF is the one by which the box's text control is found.
        return "shown " + utf8(textOf(GetDlgItem(box, 0xFFFF)));
    }
    if (verb == "textat" && command.size() == 4) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        // The point is relative to the window's client area, not to the screen.
        const POINT point{std::stoi(command[2]), std::stoi(command[3])};
        HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
        // A point on no child yields the window itself, and a point outside it yields null. Only
        // direct children are searched.
        if (!child || child == window) return "none";
        return "text " + utf8(textOf(child));
    }
    if (verb == "pixels" && command.size() == 5) {
        // Left, top, width and height in screen pixels: "100 80 320 240" becomes the corners (100,
        // 80) and (420, 320).
        RECT r{std::stoi(command[1]), std::stoi(command[2]), 0, 0};
        r.right = r.left + std::stoi(command[3]);
        r.bottom = r.top + std::stoi(command[4]);
        constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        RECT frame = r;
        // Widens the rectangle to the outer frame, so that the client area, not the caption, lands
        // on the pixels asked for.
        AdjustWindowRect(&frame, style, FALSE);
        HWND window = CreateWindowExW(0, kPixelsClass, kPixelsClass, style, frame.left, frame.top,
                                      frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window) return "failed";
        ShowWindow(window, SW_SHOWNORMAL);
        // Has the picture painted before "ok" is sent, rather than at some later turn of the
        // message loop.
        UpdateWindow(window);
        SetForegroundWindow(window);
        return "ok";
    }
    if (verb == "activate" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        SetForegroundWindow(window);
        return "ok";
    }
    if (verb == "close" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        // Posted rather than sent, so "ok" comes back without waiting for the window to close or
        // for a question it may ask first.
        PostMessageW(window, WM_CLOSE, 0, 0);
        return "ok";
    }
    return "unknown";
}

// The two parameters point to strings on the reader thread's stack. They stay valid because
// SendMessageW holds that thread until this returns. Exceptions are turned into an answer here, as
// they must not leave a window procedure.
LRESULT CALLBACK commandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kCommand) return DefWindowProcW(window, message, wParam, lParam);
    const auto* line = reinterpret_cast<const std::string*>(wParam);
    auto* reply = reinterpret_cast<std::string*>(lParam);
    try {
        *reply = answer(split(*line));
    } catch (const std::exception&) {
        *reply = "bad";
    }
    return 0;
}

bool writeLine(HANDLE out, const std::string& text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    return WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

// Reads commands from standard input until it ends, each answered on the window's thread,
// where the windows live.
int serve() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW pixels{};
    pixels.lpfnWndProc = pixelsProc;
    pixels.hInstance = instance;
    pixels.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    pixels.lpszClassName = kPixelsClass;
    RegisterClassW(&pixels);
    WNDCLASSW commands{};
    commands.lpfnWndProc = commandProc;
    commands.hInstance = instance;
    commands.lpszClassName = L"grab-e2e-probe";
    RegisterClassW(&commands);
    // A message-only window: it is never on screen and serves just to bring commands to this
    // thread.
    HWND target = CreateWindowExW(0, commands.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, instance, nullptr);
    // Taken outside the lambda, where the same call would give the reader's own id.
    const DWORD mainThread = GetCurrentThreadId();
    // ReadFile blocks, so reading has its own thread while this one keeps dispatching messages and
    // the pixels window can repaint.
    std::thread reader([target, mainThread] {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        // WineProbe's constructor waits for this line. The target window exists by now, and a
        // command sent before the loop below starts simply waits for it.
        writeLine(out, "ready");
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            // A read may bring several commands or part of one; the unfinished rest stays in
            // pending until its newline arrives.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::string reply;
                // Crosses to the window's thread and waits for the answer, so commands are handled
                // strictly one after another and reply is filled on return.
                SendMessageW(target, kCommand, reinterpret_cast<WPARAM>(&line),
                             reinterpret_cast<LPARAM>(&reply));
                if (!writeLine(out, reply)) break;
            }
        }
        // Reached when the input ends, which is what closing the pipe in WineProbe's destructor
        // causes; it makes GetMessageW return 0.
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A std::thread destroyed while still joinable would terminate the program.
    reader.join();
    return 0;
}

// Opens the key, creating it when missing, and replaces a value of the same name. The handle is
// closed whether or not the write succeeds.
bool setString(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Bytes, not characters, with the terminator: "1280x1024" takes (9 + 1) * 2 = 20.
    const auto bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    const bool set = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    bytes) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return set;
}

// Every program of the prefix opens in one virtual desktop of the screen's size, and the
// Chinese texts find a face with their glyphs under the names the program and Wine ask for.
int setup() {
    const wchar_t* replacements = L"Software\\Wine\\Fonts\\Replacements";
    const wchar_t* links = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
    const wchar_t* cjk = L"wqy-microhei.ttc,WenQuanYi Micro Hei";
    const bool done =
        setString(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer", L"Desktop", L"grab") &&
        setString(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", L"grab",
                  L"1280x1024") &&
        setString(HKEY_CURRENT_USER, replacements, L"\x5B8B\x4F53", L"WenQuanYi Micro Hei") &&
        setString(HKEY_CURRENT_USER, replacements, L"SimSun", L"WenQuanYi Micro Hei") &&
        setString(HKEY_LOCAL_MACHINE, links, L"Tahoma", cjk) &&
        setString(HKEY_LOCAL_MACHINE, links, L"MS Shell Dlg", cjk);
    return done ? 0 : 1;
}

// Replaces the program's stored settings of one form by the key and value pairs given.
int store(int count, wchar_t** pairs) {
    const std::wstring key = std::wstring(L"Software\\Vorlik\\Vorlik_grab\\") + pairs[0];
    // Without this, settings of an earlier call would survive beside the new ones. The result is
    // not looked at, as a first call finds no key to delete.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // pairs[0] is the form, so pairs start at 1: count 3 writes pairs[1] = pairs[2].
    for (int i = 1; i + 1 < count; i += 2) {
        if (!setString(HKEY_CURRENT_USER, key.c_str(), pairs[i], pairs[i + 1])) return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"serve") return serve();
    if (verb == L"setup") return setup();
    // Program, verb and form make 3 arguments and each pair adds 2, so a valid argc is odd. A key
    // without its value gets the usage text and exit code 2.
    if (verb == L"store" && argc > 2 && argc % 2 == 1) return store(argc - 2, argv + 2);
    std::fputs("usage: probe.exe serve | setup | store FORM [KEY VALUE]...\n", stderr);
    return 2;
}
