#include "e2e/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A failing request on a window that has just gone is not a test failure by itself.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XSession::XSession(int width, int height, int firstDisplay, ScreenSetup setup)
    : managed_(setup.windowManager) {
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(setup.depth);
    constexpr int kNumbers = 60;
    for (int number = firstDisplay; number < firstDisplay + kNumbers; ++number) {
        if (startServer(number, screen)) break;
    }
    if (!display_) {
        throw std::runtime_error(
            "no X server could be started on :" + std::to_string(firstDisplay) +
            " to :" + std::to_string(firstDisplay + kNumbers - 1));
    }
    XSetErrorHandler(ignoreErrors);
    if (!managed_) return;
    // A home of its own: window managers of tests running at once share no files.
    char home[] = "/tmp/grab-e2e-wm-XXXXXX";
    if (!mkdtemp(home)) throw std::runtime_error("cannot make a folder for openbox");
    windowManagerHome_ = home;
    windowManager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox"},
        std::vector<std::string>{"DISPLAY=" + name_, "HOME=" + windowManagerHome_,
                                 "XDG_CONFIG_HOME=" + windowManagerHome_ + "/.config",
                                 "XDG_CACHE_HOME=" + windowManagerHome_ + "/.cache"});
    waitForWindowManager();
}

XSession::~XSession() {
    if (display_) XCloseDisplay(display_);
    windowManager_.reset();
    server_.reset();
    if (!windowManagerHome_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(windowManagerHome_, error);
    }
    if (numberLock_ >= 0) close(numberLock_);
}

void XSession::killServer() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    server_.reset();
}

bool XSession::startServer(int number, const std::string& screen) {
    namespace fs = std::filesystem;
    const std::string n = std::to_string(number);
    std::error_code error;
    if (fs::exists("/tmp/.X" + n + "-lock", error) || fs::exists("/tmp/.X11-unix/X" + n, error)) {
        return false;
    }
    const std::string lockPath = "/tmp/grab-e2e-display-" + n + ".lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock < 0) return false;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        return false;
    }
    if (!launchServer(n, screen)) {
        close(lock);
        return false;
    }
    numberLock_ = lock;
    return true;
}

bool XSession::launchServer(const std::string& n, const std::string& screen) {
    const std::string name = ":" + n;
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", name, "-screen", "0", screen, "-noreset", "-br",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{});
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        // Another server took the number first: this one ends at once.
        if (!server->running()) return false;
        if (Display* display = XOpenDisplay(name.c_str())) {
            // A server started at the same moment by another test may have answered
            // while ours is ending because it lost the race for the number.
            pause(200);
            if (!server->running()) {
                XCloseDisplay(display);
                return false;
            }
            display_ = display;
            name_ = name;
            server_ = std::move(server);
            return true;
        }
        pause(50);
    }
    return false;
}

void XSession::waitForWindowManager() {
    // The client list is published at the end of openbox's start-up; a window mapped
    // before that may be dropped with the events openbox discards while it starts.
    const Atom list = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool present =
            XGetWindowProperty(display_, root(), list, 0, 0, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            type != 0;
        if (data) XFree(data);
        if (present) return;
        pause(50);
    }
    throw std::runtime_error("openbox did not start on " + name_);
}

std::vector<Window> XSession::clientWindows() {
    std::vector<Window> windows;
    if (!managed_) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, root(), &rootReturn, &parent, &children, &count) && children) {
            windows.assign(children, children + count);
            XFree(children);
        }
        return windows;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom list = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    if (XGetWindowProperty(display_, root(), list, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        windows.assign(ids, ids + count);
        XFree(data);
    }
    return windows;
}

std::string XSession::windowName(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    std::string text;
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

std::optional<Window> XSession::findClient(const std::string& name) {
    for (Window window : clientWindows()) {
        if (windowName(window) == name) return window;
    }
    return std::nullopt;
}

bool XSession::isViewable(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return false;
    return attributes.map_state == IsViewable;
}

bool XSession::exists(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) != 0;
}

long XSession::windowProcess(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pid = XInternAtom(display_, "_NET_WM_PID", False);
    long process = 0;
    if (XGetWindowProperty(display_, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (count == 1) process = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return process;
}

bool XSession::isDialog(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom types = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    bool found = false;
    if (XGetWindowProperty(display_, window, types, 0, 32, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, dialog) != atoms + count;
        XFree(data);
    }
    return found;
}

Window XSession::activeWindow() {
    if (!managed_) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    Window window = 0;
    if (XGetWindowProperty(display_, root(), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (count == 1) window = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return window;
}

void XSession::activate(Window window) {
    if (!managed_) {
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

void XSession::requestClose(Window window) {
    if (!managed_) {
        // What a window manager sends for the close button.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

Rect XSession::clientRect(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

Rect XSession::frameRect(Window window) {
    Window frame = window;
    for (;;) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, frame, &rootReturn, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == rootReturn || parent == 0) break;
        frame = parent;
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, frame, &attributes);
    const int border = attributes.border_width;
    return {attributes.x, attributes.y, attributes.width + 2 * border,
            attributes.height + 2 * border};
}

Time XSession::serverTime() {
    if (clock_ == 0) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        clock_ = XCreateWindow(display_, root(), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                               CWEventMask, &attributes);
    }
    // Appending nothing still makes the server report the change, with its time.
    const Atom stamp = XInternAtom(display_, "GRAB_E2E_TIME", False);
    XChangeProperty(display_, clock_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display_, clock_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool XSession::pointerGrabbed() {
    // A grab asked for at a time still to come is refused as AlreadyGrabbed while another
    // client holds the pointer and as GrabInvalidTime otherwise, so the question never takes
    // the grab itself: a grab taken for a moment would make a program's own grab fail then.
    const Time later = serverTime() + (Time{1} << 30);
    const int status = XGrabPointer(display_, root(), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, later);
    if (status == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return status == AlreadyGrabbed;
}

bool XSession::keyDown(KeySym keysym) {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

Pixels XSession::readScreen(const Rect& rect) {
    Pixels pixels{rect.width, rect.height, {}};
    XImage* image = XGetImage(display_, root(), rect.x, rect.y, static_cast<unsigned>(rect.width),
                              static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("cannot read the screen");
    pixels.rgb.reserve(static_cast<std::size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            pixels.rgb.push_back(static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return pixels;
}

void XSession::setResources(const std::string& resources) {
    const Atom property = XInternAtom(display_, "RESOURCE_MANAGER", False);
    XChangeProperty(display_, root(), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display_, False);
}

void XSession::setMonitors(const std::vector<Rect>& monitors) {
    int count = 0;
    XRRMonitorInfo* current = XRRGetMonitors(display_, root(), False, &count);
    for (int i = 0; current && i < count; ++i) {
        if (!current[i].automatic) XRRDeleteMonitor(display_, root(), current[i].name);
    }
    if (current) XRRFreeMonitors(current);
    XRRScreenResources* resources = XRRGetScreenResources(display_, root());
    if (!resources || resources->noutput < 1) {
        if (resources) XRRFreeScreenResources(resources);
        throw std::runtime_error("the X server has no RandR output");
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& m = monitors[i];
        const std::string name = "grab-e2e-" + std::to_string(i);
        XRRMonitorInfo* info = XRRAllocateMonitor(display_, i == 0 ? 1 : 0);
        info->name = XInternAtom(display_, name.c_str(), False);
        info->primary = i == 0;
        info->automatic = False;
        info->x = m.x;
        info->y = m.y;
        info->width = m.width;
        info->height = m.height;
        // At 96 dots per inch.
        info->mwidth = m.width * 254 / 960;
        info->mheight = m.height * 254 / 960;
        // The screen's one output goes with the primary, so its own monitor gives way.
        if (i == 0) info->outputs[0] = resources->outputs[0];
        XRRSetMonitor(display_, root(), info);
        XFree(info);
    }
    XRRFreeScreenResources(resources);
    XSync(display_, False);
}

}  // namespace e2e
