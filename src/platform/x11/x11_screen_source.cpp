// Window facts through the X protocol, each query under an error trap: a window can vanish
// between any two requests.
#include "platform/x11/x11_screen_source.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <optional>
#include <vector>

#include "forms/failure.h"
#include "platform/x11/x11_root_reader.h"
#include "platform/x11/x_error_trap.h"

namespace x11 {

namespace {

Window toWindow(forms::NativeHandle handle) { return static_cast<Window>(handle); }

// The window a window-valued property of the root names, or nothing when it names none.
std::optional<Window> rootWindowProperty(Display* display, Window root, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Window> window;
    // Format 32 items arrive as C longs, 8 bytes each on a 64-bit host, hence the cast below. A
    // property that holds 0 still counts as found: foregroundWindow then reports 0 and does not
    // look at the focus.
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data) {
        window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return window;
}

// The monitors RandR 1.5 lists, primary first; empty where the server has no RandR 1.5.
std::vector<capture::WindowRect> randrMonitors(Display* display, Window root) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XRRGetMonitors came with RandR 1.5: version 1.5 gives 105 and passes, 1.4 gives 104 and
    // returns an empty list.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
        return {};
    }
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    std::vector<capture::WindowRect> rects;
    for (int i = 0; monitors && i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        const capture::WindowRect rect{m.x, m.y, m.x + m.width, m.y + m.height};
        if (m.width <= 0 || m.height <= 0) continue;
        if (m.primary) {
            // Putting the primary in front lets primaryMonitor take front(); with none marked, the
            // server's order stands and its first monitor is used.
            rects.insert(rects.begin(), rect);
        } else {
            rects.push_back(rect);
        }
    }
    if (monitors) XRRFreeMonitors(monitors);
    return rects;
}

}  // namespace

// The reader and the atoms need connection_, so it has to stay declared before them. False makes
// the server create an atom that does not exist yet, so a property no one has set is simply not
// found later.
X11ScreenSource::X11ScreenSource(const char* displayName)
    : connection_(XConnection::open(displayName)),
      reader_(std::make_unique<RootReader>(connection_)),
      activeWindow_(XInternAtom(connection_->display(), "_NET_ACTIVE_WINDOW", False)),
      supportingWmCheck_(XInternAtom(connection_->display(), "_NET_SUPPORTING_WM_CHECK", False)) {}

// Defined here, where RootReader is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
X11ScreenSource::~X11ScreenSource() = default;

forms::NativeHandle X11ScreenSource::desktopWindow() {
    return static_cast<forms::NativeHandle>(connection_->root());
}

capture::WindowRect X11ScreenSource::primaryMonitor() {
    Display* display = connection_->display();
    const Window root = connection_->root();
    XErrorTrap trap(display);
    const std::vector<capture::WindowRect> monitors = randrMonitors(display, root);
    // An X error during the listing also leads to the fallback, so a doubtful list is not used.
    if (!monitors.empty() && trap.ok()) return monitors.front();
    const int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

capture::WindowRect X11ScreenSource::virtualScreen() {
    int width = 0, height = 0;
    // Asked of the server on each call, which also renews the size the reader checks its
    // rectangles against.
    reader_->rootSize(width, height);
    return {0, 0, width, height};
}

forms::NativeHandle X11ScreenSource::foregroundWindow() {
    Display* display = connection_->display();
    XErrorTrap trap(display);
    std::optional<Window> active = rootWindowProperty(display, connection_->root(), activeWindow_);
    // The order matters: a missing active window under an EWMH manager means that none is active
    // and gives 0. Only without such a manager is the focus asked for.
    if (!active && !managedByEwmh()) active = focusedWindow();
    // This trap also covers the requests of focusedWindow, which sets none of its own.
    if (!trap.ok()) return 0;
    return static_cast<forms::NativeHandle>(active.value_or(None));
}

// Without a window manager that names the active window: the window with the input focus.
// When the focus is on the root (where it goes back to when a focused window is hidden), the
// keys go to the window under the pointer, and that is the one the user works in.
unsigned long X11ScreenSource::focusedWindow() {
    Display* display = connection_->display();
    const Window root = connection_->root();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != PointerRoot && focus != root && focus != None) return focus;
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int state = 0;
    XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &state);
    // The pointer query names the direct child of the root under the pointer, so this may be a
    // frame; over bare background there is none and the root is returned.
    return child != None ? child : root;
}

bool X11ScreenSource::managedByEwmh() {
    Display* display = connection_->display();
    // The inner trap takes errors of this query, so they mean "not managed" and do not make the
    // caller's trap fail.
    XErrorTrap trap(display);
    const bool found =
        rootWindowProperty(display, connection_->root(), supportingWmCheck_).has_value();
    return found && trap.ok();
}

// Climbs parent by parent until the next one up is the root: for a client inside a frame, the
// first step moves to the frame and the second returns it. The root itself comes back unchanged.
Window X11ScreenSource::frameOf(Window window) {
    Display* display = connection_->display();
    const Window root = connection_->root();
    XErrorTrap trap(display);
    while (window != None && window != root) {
        Window parent = None, treeRoot = None;
        Window* children = nullptr;
        unsigned int count = 0;
        // Fails when the window vanished during the climb; the callers take None as gone.
        if (!XQueryTree(display, window, &treeRoot, &parent, &children, &count)) return None;
        // Only the parent is wanted, but Xlib allocates the list of children with it.
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return window;
}

capture::WindowRect X11ScreenSource::windowRect(forms::NativeHandle handle) {
    const Window frame = frameOf(toWindow(handle));
    // An empty rectangle stands for a window that is gone, and dcOrigin tests for exactly that.
    if (frame == None) return {};
    Display* display = connection_->display();
    XErrorTrap trap(display);
    Window root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth) ||
        !trap.ok()) {
        return {};
    }
    if (frame == connection_->root()) x = y = 0;
    // X leaves the border out of width and height, while x and y mark its outer corner: x = 100,
    // width = 300 and border = 2 end at 404. Signed 64-bit sums keep a negative x from turning
    // into a huge unsigned value.
    const std::int64_t outerWidth = std::int64_t{width} + 2 * std::int64_t{border};
    const std::int64_t outerHeight = std::int64_t{height} + 2 * std::int64_t{border};
    return {x, y, static_cast<std::int32_t>(x + outerWidth),
            static_cast<std::int32_t>(y + outerHeight)};
}

void X11ScreenSource::dcOrigin(Window window, capture::DcKind dc, std::int64_t& x,
                               std::int64_t& y) {
    x = y = 0;
    const Window root = connection_->root();
    if (window == root) return;
    if (window == None) throw forms::Failure("no window to copy from");
    // The Window kind starts at the frame's outer corner; otherwise the origin is that of the
    // window itself, inside its border and any frame.
    if (dc == capture::DcKind::Window) {
        const capture::WindowRect rect = windowRect(static_cast<forms::NativeHandle>(window));
        if (rect == capture::WindowRect{}) throw forms::Failure("the window is gone");
        x = rect.left;
        y = rect.top;
        return;
    }
    Display* display = connection_->display();
    XErrorTrap trap(display);
    int rootX = 0, rootY = 0;
    Window child = None;
    // Translating the window's own (0, 0) gives its place on the root, however deeply it is
    // nested.
    if (!XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child) || !trap.ok()) {
        throw forms::Failure("the window is gone");
    }
    x = rootX;
    y = rootY;
}

void X11ScreenSource::copy(forms::NativeHandle window, capture::DcKind dc, int left, int top,
                           int width, int height, capture::Picture& picture) {
    std::int64_t x = 0, y = 0;
    dcOrigin(toWindow(window), dc, x, y);
    // Adds the offset in 64 bits: a DC at (200, 100) with left = 10 and top = 5 is read from (210,
    // 105). Parts beyond the screen are left to the reader, which blacks them out.
    reader_->read(x + left, y + top, width, height, picture);
}

}  // namespace x11
