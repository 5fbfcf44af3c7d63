#include "queries.h"

#include <windows.h>

#include "known_pixels_window.h"
#include "text.h"

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

namespace {

HWND topLevel(const std::string& title) { return FindWindowW(nullptr, wide(title).c_str()); }

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
}

// The message box of that title: a dialog whose static text has the id MessageBoxW gives it.
HWND messageBox(const std::string& title) {
    const std::wstring name = wide(title);
    for (HWND box = FindWindowW(L"#32770", name.c_str()); box;
         box = FindWindowExW(nullptr, box, L"#32770", name.c_str())) {
        if (IsWindowVisible(box)) return box;
    }
    return nullptr;
}

// The first shown edit box among the window's descendants, or none.
HWND editBox(HWND window) {
    HWND found = nullptr;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM result) {
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (lstrcmpiW(name, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
            *reinterpret_cast<HWND*>(result) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The shown check box or option button under a screen point; a group box around it is not
// one, though it covers the point too.
HWND tickableAt(POINT point) {
    HWND top = WindowFromPoint(point);
    if (!top) return nullptr;
    struct Search {
        POINT point;
        HWND found = nullptr;
    } search{point};
    EnumChildWindows(
        GetAncestor(top, GA_ROOT),
        [](HWND child, LPARAM data) {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            RECT r{};
            if (!IsWindowVisible(child) || !GetClassNameW(child, name, 16) ||
                lstrcmpiW(name, L"Button") != 0 || !GetWindowRect(child, &r) ||
                !PtInRect(&r, search->point)) {
                return TRUE;
            }
            const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
            if (type == BS_GROUPBOX || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
                return TRUE;
            }
            search->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool isDialog(HWND window) {
    wchar_t name[16] = {};
    return window && GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0;
}

// The first shown dialog box of any program on the desktop.
HWND shownDialog() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM result) {
            if (!isDialog(window) || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

std::string answer(const std::vector<std::string>& command) {
    const std::string& verb = command[0];
    if (verb == "window" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        RECT frame{}, client{};
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const bool shown = IsWindowVisible(window) && !IsIconic(window);
        return std::string(shown ? "shown " : "hidden ") + rectText(frame) + " " + rectText(client);
    }
    if (verb == "foreground") return utf8(textOf(GetForegroundWindow()));
    if (verb == "dialog") {
        HWND window = GetForegroundWindow();
        if (isDialog(window)) return "dialog " + utf8(textOf(window));
        // A dialog shown while the window manager keeps the focus elsewhere (a loaded machine,
        // or a click that came first) is given it, as a user's click would; the next ask
        // tells it.
        if (HWND shown = shownDialog()) SetForegroundWindow(shown);
        return "none";
    }
    if (verb == "edit" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        HWND edit = window ? editBox(window) : nullptr;
        if (!edit) return "none";
        RECT r{};
        GetWindowRect(edit, &r);
        return "edit " + rectText(r);
    }
    if (verb == "message" && command.size() == 2) {
        HWND box = messageBox(command[1]);
        if (!box) return "none";
        return "shown " + utf8(textOf(GetDlgItem(box, 0xFFFF)));
    }
    if (verb == "texts" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        std::string texts = "texts";
        EnumChildWindows(
            window,
            [](HWND child, LPARAM found) {
                *reinterpret_cast<std::string*>(found) += "\t" + utf8(textOf(child));
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&texts));
        return texts;
    }
    if (verb == "textat" && command.size() == 4) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        const POINT point{std::stoi(command[2]), std::stoi(command[3])};
        HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
        if (!child || child == window) return "none";
        return "text " + utf8(textOf(child));
    }
    if (verb == "capture" && command.size() == 2) {
        HWND window = topLevel(command[1]);
        if (!window) return "none";
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)) return "none";
        if (!thread.hwndCapture) return "capture 0";
        // The capture is taken first of what starts a selection, in one handler: once the
        // thread answers a message it has left that handler, and its hooks are in place.
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) {
            return "none";
        }
        return "capture 1";
    }
    if (verb == "keydown" && command.size() == 2) {
        // The desktop's state: it changes once the key has passed the low-level hooks.
        return (GetAsyncKeyState(std::stoi(command[1])) & 0x8000) != 0 ? "down 1" : "down 0";
    }
    if (verb == "ticked" && command.size() == 3) {
        const POINT point{std::stoi(command[1]), std::stoi(command[2])};
        HWND button = tickableAt(point);
        if (!button) return "none";
        return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED ? "ticked 1" : "ticked 0";
    }
    if (verb == "pixels" && command.size() == 5) {
        RECT client{std::stoi(command[1]), std::stoi(command[2]), 0, 0};
        client.right = client.left + std::stoi(command[3]);
        client.bottom = client.top + std::stoi(command[4]);
        return showPixels(client) ? "ok" : "failed";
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
        PostMessageW(window, WM_CLOSE, 0, 0);
        return "ok";
    }
    return "unknown";
}
