/*
 * Runs a private Xvfb server, with openbox on it if asked, and drives and inspects its windows
 * over one Xlib connection. The constructor tries display numbers until a server answers, then
 * waits for the window manager. After that several methods split on managed_: with a window
 * manager they use the root's _NET properties and client messages, without one the window tree and
 * the input focus. Xlib errors are ignored throughout the process, so a request on a vanished
 * window shows up as a failed or empty result.
 */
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

// Up to length items of a window's property of that type (AnyPropertyType for any), as Xlib
// hands them over: format 32 as longs, format 8 as bytes.
class WindowProperty {
  public:
    // The length goes to the server in units of 32 bits, so 1024 allows up to 4096 bytes of text.
    // A length of 0 fetches no data but still reports the type, which is all present() needs.
    WindowProperty(Display* display, Window window, const char* name, Atom type, long length) {
        const Atom property = XInternAtom(display, name, False);
        if (XGetWindowProperty(display, window, property, 0, length, False, type, &type_, &format_,
                               &count_, &after_, &data_) != Success) {
            // A failed request then reads as an absent property.
            type_ = None;
        }
    }
    ~WindowProperty() {
        if (data_) XFree(data_);
    }
    // The buffer belongs to Xlib and is freed once by the destructor; a copy would free it again.
    WindowProperty(const WindowProperty&) = delete;
    WindowProperty& operator=(const WindowProperty&) = delete;

    // A property of another type than the one asked for still counts as present: the server
    // reports its real type, with no items.
    bool present() const { return type_ != None; }
    std::vector<unsigned long> items() const {
        if (!data_ || format_ != 32) return {};
        // Xlib stores format 32 items as longs, which take 8 bytes each on 64-bit Linux, so they
        // must not be read as 32-bit integers.
        const auto* first = reinterpret_cast<const unsigned long*>(data_);
        return {first, first + count_};
    }
    std::string text() const {
        if (!data_ || format_ != 8) return {};
        return {reinterpret_cast<const char*>(data_), count_};
    }

  private:
    Atom type_ = None;
    int format_ = 0;
    unsigned long count_ = 0;
    unsigned long after_ = 0;
    unsigned char* data_ = nullptr;
};

// A client message about window, of that type and with these data, sent to target.
void sendClientMessage(Display* display, Window target, long eventMask, Window window,
                       const char* type, long first, long second) {
    // Zeroed, so the data words that are not set below go out as 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, target, False, eventMask, &event);
    // This only sends the request; the receiver acts on it later, so a caller has to wait for the
    // effect.
    XFlush(display);
}

// What a pager or a taskbar sends the window manager, to the root.
constexpr long kToWindowManager = SubstructureRedirectMask | SubstructureNotifyMask;

}  // namespace

XSession::XSession(int width, int height, int firstDisplay, ScreenSetup setup)
    : managed_(setup.windowManager) {
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(setup.depth);
    constexpr int kNumbers = 60;
    // With firstDisplay 100 this tries :100 to :159 and stops at the first number that works.
    for (int number = firstDisplay; number < firstDisplay + kNumbers; ++number) {
        if (startServer(number, screen)) break;
    }
    if (!display_) {
        throw std::runtime_error(
            "no X server could be started on :" + std::to_string(firstDisplay) +
            " to :" + std::to_string(firstDisplay + kNumbers - 1));
    }
    // Xlib's default handler ends the process on a protocol error. This one replaces it for all
    // connections of the process, not just for this session.
    XSetErrorHandler(ignoreErrors);
    if (!managed_) return;
    // A home of its own: window managers of tests running at once share no files.
    char home[] = "/tmp/grab-e2e-wm-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why home is a writable array.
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
    // The connection is closed while its server still exists, and the window manager goes before
    // the server it depends on. The folder is removed once openbox has been let go, with an error
    // code so that the destructor does not throw. The number's lock is released last, so another
    // test cannot claim the number before this server has been dropped.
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
    // Keeps the destructor from closing the connection a second time. The number's lock stays held
    // until the session is destroyed, and methods that use the display must not be called from
    // here on.
    display_ = nullptr;
    server_.reset();
}

bool XSession::startServer(int number, const std::string& screen) {
    namespace fs = std::filesystem;
    const std::string n = std::to_string(number);
    std::error_code error;
    // Catches servers that do not take part in the lock below, such as a desktop's own.
    if (fs::exists("/tmp/.X" + n + "-lock", error) || fs::exists("/tmp/.X11-unix/X" + n, error)) {
        return false;
    }
    const std::string lockPath = "/tmp/grab-e2e-display-" + n + ".lock";
    // O_CLOEXEC keeps the descriptor out of the started programs; an inherited copy would hold the
    // lock after this process closed its own.
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock < 0) return false;
    // A number locked by another test is skipped rather than waited for. The kernel drops the lock
    // when its holder exits, so a crashed test blocks no number even though the file remains.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        return false;
    }
    if (!launchServer(n, screen)) {
        close(lock);
        return false;
    }
    // The open descriptor is the claim on the number, so it is kept for the life of the session.
    numberLock_ = lock;
    return true;
}

bool XSession::launchServer(const std::string& n, const std::string& screen) {
    const std::string name = ":" + n;
    // With -noreset the server keeps its state when its last client disconnects; otherwise
    // properties and monitors set for a test could be lost.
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
            // The members are set only on success, so a failed attempt leaves the session ready
            // for the next number, and its local server object is destroyed on return.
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
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        // Only existence is asked for, so an empty client list already counts as ready.
        if (WindowProperty(display_, root(), "_NET_CLIENT_LIST", AnyPropertyType, 0).present()) {
            return;
        }
        pause(50);
    }
    throw std::runtime_error("openbox did not start on " + name_);
}

std::vector<Window> XSession::clientWindows() {
    std::vector<Window> windows;
    // Without a window manager there is no client list, so all direct children of the root are
    // returned, including unmapped ones and the helper window of serverTime.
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
    // items() returns a copy, so the loop does not depend on the temporary property, which is gone
    // before the first pass.
    for (unsigned long id :
         WindowProperty(display_, root(), "_NET_CLIENT_LIST", XA_WINDOW, 4096).items()) {
        windows.push_back(id);
    }
    return windows;
}

std::string XSession::windowName(Window window) {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // Only the UTF-8 name is read: a window that sets just the older WM_NAME yields an empty
    // string.
    return WindowProperty(display_, window, "_NET_WM_NAME", utf8, 1024).text();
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
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    return attributes.map_state == IsViewable;
}

bool XSession::exists(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) != 0;
}

long XSession::windowProcess(Window window) {
    const auto pid = WindowProperty(display_, window, "_NET_WM_PID", XA_CARDINAL, 1).items();
    // 0 stands for a window that states no process.
    return pid.size() == 1 ? static_cast<long>(pid.front()) : 0;
}

bool XSession::isDialog(Window window) {
    const Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // The property is a list of types in order of preference, and a dialog entry at any position
    // counts.
    const auto types = WindowProperty(display_, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32).items();
    return std::find(types.begin(), types.end(), dialog) != types.end();
}

Window XSession::activeWindow() {
    if (!managed_) {
        Window focus = 0;
        int revert = 0;
        // The focus need not be a window: X also reports None (0) or PointerRoot (1) here.
        XGetInputFocus(display_, &focus, &revert);
        return focus;
    }
    const auto active =
        WindowProperty(display_, root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1).items();
    return active.size() == 1 ? active.front() : 0;
}

void XSession::activate(Window window) {
    if (!managed_) {
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        // After this the server has handled the request, whereas the message to the window manager
        // below is only sent.
        XSync(display_, False);
        return;
    }
    // Source 2: a pager, which the window manager obeys.
    sendClientMessage(display_, root(), kToWindowManager, window, "_NET_ACTIVE_WINDOW", 2,
                      CurrentTime);
}

void XSession::requestClose(Window window) {
    if (!managed_) {
        // What a window manager sends for the close button.
        const auto deleteWindow =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        sendClientMessage(display_, window, NoEventMask, window, "WM_PROTOCOLS", deleteWindow,
                          CurrentTime);
        return;
    }
    // This message carries the time first and the source second, the reverse of
    // _NET_ACTIVE_WINDOW.
    sendClientMessage(display_, root(), kToWindowManager, window, "_NET_CLOSE_WINDOW", CurrentTime,
                      2);
}

Rect XSession::clientRect(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the client's origin is translated to the root instead.
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

Rect XSession::frameRect(Window window) {
    Window frame = window;
    // Climbs from the window to the ancestor that is a direct child of the root, which is the
    // outermost frame. A window without a frame is its own result, and a parent of 0 means the
    // climb began at the root.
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
    // X leaves the border out of a window's size, while its position is that of the border's outer
    // corner: width 100 with a border of 1 gives 102.
    const int border = attributes.border_width;
    return {attributes.x, attributes.y, attributes.width + 2 * border,
            attributes.height + 2 * border};
}

Time XSession::serverTime() {
    // The helper window is made on the first call and reused; it is never mapped, so it cannot
    // appear in a screenshot.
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
    // Blocks until the change is reported. Each call causes one event and takes one, so no old
    // time is left over for the next call.
    XWindowEvent(display_, clock_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool XSession::pointerGrabbed() {
    // A grab asked for at a time still to come is refused as AlreadyGrabbed while another
    // client holds the pointer and as GrabInvalidTime otherwise, so the question never takes
    // the grab itself: a grab taken for a moment would make a program's own grab fail then.
    const Time later = serverTime() + (Time{1} << 30);
    // The offset of 2^30 ms is about 12.4 days. It stays below half the range of the 32-bit server
    // time, so the server still sees it as later when the clock wraps around.
    const int status = XGrabPointer(display_, root(), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, later);
    // Gives the pointer back should the grab succeed after all; the answer is then still false.
    if (status == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return status == AlreadyGrabbed;
}

bool XSession::keyDown(KeySym keysym) {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // The map has one bit for each of 256 key codes: code 75 is byte 9, bit 3. A symbol without a
    // key has code 0 and reads as not pressed.
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

Pixels XSession::readScreen(const Rect& rect) {
    Pixels pixels{rect.width, rect.height, {}};
    XImage* image = XGetImage(display_, root(), rect.x, rect.y, static_cast<unsigned>(rect.width),
                              static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    // XGetImage fails, for example, when the rectangle reaches beyond the screen; since the error
    // handler ignores that, the null image is the only sign.
    if (!image) throw std::runtime_error("cannot read the screen");
    pixels.rgb.reserve(static_cast<std::size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            // Pixels are stored row by row, so (x, y) is at y * width + x: in a rectangle 4 wide,
            // (1, 2) is entry 9. The mask keeps the low 24 bits, so unused high bits cannot make
            // equal colours differ.
            pixels.rgb.push_back(static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return pixels;
}

void XSession::setResources(const std::string& resources) {
    const Atom property = XInternAtom(display_, "RESOURCE_MANAGER", False);
    // Xlib fetches this property when a connection is opened, so it has to be set before the
    // program that should see it starts. Replacing drops all earlier resources.
    XChangeProperty(display_, root(), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display_, False);
}

void XSession::removeRootProperty(const char* name) {
    XDeleteProperty(display_, root(), XInternAtom(display_, name, False));
    XSync(display_, False);
}

void XSession::setMonitors(const std::vector<Rect>& monitors) {
    int count = 0;
    XRRMonitorInfo* current = XRRGetMonitors(display_, root(), False, &count);
    for (int i = 0; current && i < count; ++i) {
        // Automatic monitors are the server's own, derived from its outputs; only those defined by
        // an earlier call or another client are deleted. An empty list therefore just undoes
        // earlier set-ups.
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
        // The last argument is the room for outputs: one for the primary, none for the others,
        // which exist without an output.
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
        // A dot is 25.4 / 96 mm, scaled by ten to stay in integers. Multiplying first matters,
        // since 254 / 960 alone would be 0: 1080 pixels give 274320 / 960, so 285 mm.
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
