// The X11 screen source and front buffer on a real X server: an Xvfb of the test's own, with
// openbox framing the windows, once with MIT-SHM and once without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "fakes/bmp_reader.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_runtime.h"
#include "fakes/memory_file_store.h"
#include "forms/failure.h"
#include "platform/x11/x11_front_buffer.h"
#include "platform/x11/x11_root_reader.h"
#include "platform/x11/x11_screen_source.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// These must match the 640x480x24 screen that XServer asks Xvfb for.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Starts argv[0], looked up on PATH, with its output discarded, and returns its pid, or 0 if it
// could not be started. DISPLAY is taken out of the inherited environment, so a child sees the
// given display or none, not that of the desktop the tests run on.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display = "") {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    // The pointers are taken after env is complete, because a push_back could move the strings and
    // leave them dangling.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly.
    return error == 0 ? pid : 0;
}

// Ends a child and waits for it, so no zombie stays. The guard matters because kill() with pid 0
// would signal the test's own process group; setting pid to 0 makes a second call do nothing.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// waitpid gives 0 while the child runs. A true answer also reaps the child, so asking again would
// give false.
bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// A colour that depends on the position, as 0xRRGGBB, so a copy shifted by one pixel differs. At
// (17, 9) red is 119, green 45 and blue 26, which is 0x772D1A.
std::uint32_t patternAt(int x, int y) {
    return static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
           static_cast<std::uint32_t>((x + y) & 0xFF);
}

// A pixmap of width x height filled by pixel(x, y), for a window's background, which the
// server repaints by itself.
Pixmap pixmapOf(Display* display, int width, int height, std::uint32_t (*pixel)(int, int)) {
    const int screen = DefaultScreen(display);
    Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), width, height,
                                  DefaultDepth(display, screen));
    // XDestroyImage frees the pixel buffer together with the image, so the buffer has to come from
    // malloc. Four bytes a pixel fit the 32-bit units of a 24-bit screen, and the final 0 lets
    // Xlib work out the row length.
    XImage* image = XCreateImage(
        display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
        static_cast<char*>(std::malloc(width * height * 4)), width, height, 32, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) XPutPixel(image, x, y, pixel(x, y));
    }
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    XDestroyImage(image);
    return pixmap;
}

// Scattered colours for the root, unlike the regular pattern of the windows, so neighbouring
// pixels are easily told apart. Position (0, 0) gives 0 and (1, 0) gives 0x33880A.
std::uint32_t noiseAt(int x, int y) {
    std::uint32_t v =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    return (v ^ (v >> 13)) & 0xFFFFFF;
}

// Owns an Xvfb, an openbox on it, a connection to it and the lock on its display number. The
// constructor reports failure through its state: display() is null if no server came up, and
// managed() is false if openbox was not seen in time.
class XServer {
  public:
    explicit XServer(bool withShm) {
        // Tries display numbers 140 to 239 until one connects. A lock file or socket under a
        // number means that another server uses it or left it behind.
        for (int n = 140; n < 240 && !display_; ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                continue;
            }
            // Tests running at once each hold the number they try, so none connects to
            // another's server.
            const std::string lockPath =
                "/tmp/grab-x11-test-display-" + std::to_string(n) + ".lock";
            // A flock belongs to the open file, which an inherited descriptor shares. O_CLOEXEC
            // keeps it out of Xvfb and openbox, which could otherwise hold the number after this
            // process let go of it.
            const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
            if (lock < 0) continue;
            if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
                close(lock);
                continue;
            }
            // The number of a failed attempt is given up only once the next one is held.
            if (numberLock_ >= 0) close(numberLock_);
            numberLock_ = lock;
            name_ = ":" + std::to_string(n);
            // With -noreset the server keeps its state when its last client leaves, and -nolisten
            // tcp confines it to local connections.
            std::vector<std::string> argv = {"Xvfb",       name_,      "-screen",   "0",
                                             "640x480x24", "-noreset", "-nolisten", "tcp"};
            // Switching the extension off in the server makes the reader take its other path,
            // which the first test checks through usesSharedMemory().
            if (!withShm) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
            server_ = spawn(argv);
            // If Xvfb cannot be started at all, another number would not help.
            if (!server_) return;
            // Waits up to 100 times 50 ms, about 5 seconds, for the server to accept a connection.
            // A server that exits early, for example because its number was taken meanwhile, ends
            // the wait at once and the next number is tried.
            for (int i = 0; i < 100 && !display_ && !exited(server_); ++i) {
                std::this_thread::sleep_for(50ms);
                display_ = XOpenDisplay(name_.c_str());
            }
            if (!display_) stop(server_);
        }
        if (!display_) return;
        Window root = DefaultRootWindow(display_);
        XSetWindowBackgroundPixmap(display_, root,
                                   pixmapOf(display_, kScreenWidth, kScreenHeight, noiseAt));
        // Setting a background does not redraw what is already on the screen; clearing the window
        // does.
        XClearWindow(display_, root);
        XSync(display_, False);
        wm_ = spawn({"openbox"}, name_);
        // A window manager that follows the EWMH standard sets this property on the root window.
        // One item found means that openbox is running; after about 5 seconds without it managed_
        // stays false.
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 100 && wm_; ++i) {
            Atom type;
            int format;
            unsigned long count = 0, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(display_, root, check, 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &after, &data);
            // Xlib allocates the returned data anew on each round.
            if (data) XFree(data);
            if (count == 1) {
                managed_ = true;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // The connection goes first, because Xlib by default ends the process when it finds its server
    // gone. The number is released last, so no other test takes it while this Xvfb still runs.
    ~XServer() {
        if (display_) XCloseDisplay(display_);
        stop(wm_);
        stop(server_);
        if (numberLock_ >= 0) close(numberLock_);
    }

    Display* display() const { return display_; }
    const std::string& name() const { return name_; }
    // Whether openbox runs and frames the windows.
    bool managed() const { return managed_; }

    // A mapped 300 x 200 top-level window showing patternAt, active once openbox framed it.
    Window showWindow() {
        const int screen = DefaultScreen(display_);
        Window window =
            XCreateSimpleWindow(display_, RootWindow(display_, screen), 100, 80, 300, 200, 0, 0, 0);
        XSetWindowBackgroundPixmap(display_, window, pixmapOf(display_, 300, 200, patternAt));
        XMapWindow(display_, window);
        // The server has handled the requests once this returns, but openbox may not have framed
        // the window yet. That is what becomesActive() waits for.
        XSync(display_, False);
        return window;
    }

    // A mapped top-level window of one colour, placed and sized where asked.
    Window showPlainWindow(int x, int y, unsigned width, unsigned height) {
        const int screen = DefaultScreen(display_);
        Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, width,
                                            height, 0, 0, 0x336699);
        XSizeHints hints{};
        // These flags say that the user chose the position and size, which asks the window manager
        // to keep them instead of placing the window itself.
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = static_cast<int>(width);
        hints.height = static_cast<int>(height);
        XSetWMNormalHints(display_, window, &hints);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    // Asks the window manager to activate window, as a pager does.
    void activate(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // In EWMH 2 marks the request as coming from a pager. Window managers may turn down the
        // same request from an ordinary application to keep it from stealing the focus.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        // The message goes to the root with the two substructure masks, where the window manager
        // listens for such requests.
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display_, False);
    }

  private:
    std::string name_;
    pid_t server_ = 0;
    pid_t wm_ = 0;
    Display* display_ = nullptr;
    // The value is -1 while no number is held, since 0 is a valid descriptor.
    int numberLock_ = -1;
    bool managed_ = false;
};

// The parameter says whether the server offers MIT-SHM. Each test starts its own server, so
// windows and monitors do not carry over to the next.
struct X11SourcesTest : ::testing::TestWithParam<bool> {
    void SetUp() override {
        server = std::make_unique<XServer>(GetParam());
        // The skip returns from SetUp and keeps the test body from running, so source is not used
        // while null.
        if (!server->display()) GTEST_SKIP() << "no Xvfb could start";
        source = std::make_unique<x11::X11ScreenSource>(server->name().c_str());
    }
    // Waits until the window manager has made window the active one.
    bool becomesActive(Window window) {
        // The request is repeated every tenth round, about twice a second, because one sent before
        // openbox manages the window can be lost. It gives up after about 5 seconds.
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0) server->activate(window);
            if (source->foregroundWindow() == static_cast<forms::NativeHandle>(window)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Reads through the test's own connection with plain XGetImage, independent of the source
    // being tested. The point must lie on the screen, or the server answers with an error. The
    // mask drops the byte that a 24-bit pixel leaves unused.
    std::uint32_t rootPixel(int x, int y) {
        XImage* image = XGetImage(server->display(), DefaultRootWindow(server->display()), x, y, 1,
                                  1, AllPlanes, ZPixmap);
        const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Members are destroyed in reverse order, so source goes before the server it was opened on.
    std::unique_ptr<XServer> server;
    std::unique_ptr<x11::X11ScreenSource> source;
};

TEST_P(X11SourcesTest, WholeScreenEqualsTheRootAndBlackOffIt) {
    EXPECT_EQ(source->reader().usesSharedMemory(), GetParam());
    capture::Picture picture;
    source->copy(source->desktopWindow(), capture::DcKind::Client, 0, 0, kScreenWidth,
                 kScreenHeight, picture);
    ASSERT_EQ(picture.width(), kScreenWidth);
    ASSERT_EQ(picture.height(), kScreenHeight);
    XImage* all = XGetImage(server->display(), DefaultRootWindow(server->display()), 0, 0,
                            kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    int differing = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // The comparison adds 0 or 1, which gives a single count to check instead of 307200
            // assertions.
            differing += (picture.pixel(x, y) & 0xFFFFFF) != (XGetPixel(all, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(all);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(source->windowRect(source->desktopWindow()),
              (capture::WindowRect{0, 0, kScreenWidth, kScreenHeight}));
    EXPECT_EQ(source->virtualScreen(), (capture::WindowRect{0, 0, kScreenWidth, kScreenHeight}));

    // The copy starts at (630, -5), so picture pixel (9, 5) is screen pixel (639, 0), the last of
    // the top row. Pixel (10, 5) falls on x = 640 and (9, 4) on y = -1, both off the screen. They
    // must be 0 even though the picture held a full screen before.
    source->copy(source->desktopWindow(), capture::DcKind::Client, kScreenWidth - 10, -5, 20, 15,
                 picture);
    EXPECT_EQ(picture.pixel(9, 5) & 0xFFFFFF, rootPixel(kScreenWidth - 1, 0));
    EXPECT_EQ(picture.pixel(10, 5), 0u);
    EXPECT_EQ(picture.pixel(9, 4), 0u);
}

// Declares RandR monitors on the one screen, as xrandr --setmonitor does.
void setMonitor(Display* display, const char* name, bool primary, const capture::WindowRect& r) {
    // Allocated for 0 outputs, the monitor is just a named rectangle tied to no connector.
    XRRMonitorInfo* info = XRRAllocateMonitor(display, 0);
    info->name = XInternAtom(display, name, False);
    info->primary = primary;
    info->x = r.left;
    info->y = r.top;
    info->width = r.right - r.left;
    info->height = r.bottom - r.top;
    // RandR wants the physical size in millimetres too; a quarter of the pixels is a plausible
    // one, 80 x 120 for 320 x 480.
    info->mwidth = info->width / 4;
    info->mheight = info->height / 4;
    XRRSetMonitor(display, DefaultRootWindow(display), info);
    XFree(info);
    XSync(display, False);
}

TEST_P(X11SourcesTest, PrimaryMonitorIsRandRsPrimaryAtItsOwnOrigin) {
    Display* display = server->display();
    const capture::WindowRect left{0, 0, 320, 480};
    const capture::WindowRect right{320, 0, 640, 480};
    // The server's own monitor covers the whole screen.
    EXPECT_EQ(source->primaryMonitor(), (capture::WindowRect{0, 0, kScreenWidth, kScreenHeight}));
    setMonitor(display, "grab-left", false, left);
    // The primary is the second one added and starts at x = 320, so taking the first monitor or
    // assuming the origin (0, 0) would fail.
    setMonitor(display, "grab-right", true, right);
    EXPECT_EQ(source->primaryMonitor(), right);
    for (const char* name : {"grab-left", "grab-right"}) {
        XRRDeleteMonitor(display, DefaultRootWindow(display), XInternAtom(display, name, False));
    }
    XSync(display, False);
    EXPECT_EQ(source->primaryMonitor(), (capture::WindowRect{0, 0, kScreenWidth, kScreenHeight}));
}

TEST_P(X11SourcesTest, ActiveWindowWithItsFrameAndItsClientArea) {
    if (!server->managed()) GTEST_SKIP() << "openbox did not start";
    const Window window = server->showWindow();
    ASSERT_TRUE(becomesActive(window));
    std::this_thread::sleep_for(200ms);  // the frame's own drawing

    const capture::WindowRect outer = source->windowRect(static_cast<forms::NativeHandle>(window));
    int clientX = 0, clientY = 0;
    Window child;
    // Finds the client area's place on the root without the source, as a reference for its
    // rectangles.
    XTranslateCoordinates(server->display(), window, DefaultRootWindow(server->display()), 0, 0,
                          &clientX, &clientY, &child);
    // The frame reaches round the client area, which is 300 x 200.
    EXPECT_LE(outer.left, clientX);
    EXPECT_LT(outer.top, clientY);  // a title bar above
    EXPECT_GE(outer.right, clientX + 300);
    EXPECT_GE(outer.bottom, clientY + 200);
    EXPECT_GT((outer.right - outer.left) * (outer.bottom - outer.top), 300 * 200);

    capture::Picture picture;
    const auto handle = static_cast<forms::NativeHandle>(window);
    // Client coordinates count from inside the frame, so the picture must equal the pattern from
    // its very first pixel.
    source->copy(handle, capture::DcKind::Client, 0, 0, 300, 200, picture);
    int differing = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x)
            differing += (picture.pixel(x, y) & 0xFFFFFF) != patternAt(x, y);
    }
    EXPECT_EQ(differing, 0);

    source->copy(handle, capture::DcKind::Window, 0, 0, outer.right - outer.left,
                 outer.bottom - outer.top, picture);
    // Window coordinates count from the corner of the frame. With a border of 1 and a title bar of
    // 20 pixels, client pixel (17, 9) would be found at (18, 29).
    EXPECT_EQ(picture.pixel(clientX - outer.left + 17, clientY - outer.top + 9) & 0xFFFFFF,
              patternAt(17, 9));
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, rootPixel(outer.left, outer.top));

    // The handle now names no window. Its rectangle is empty and both kinds of copy throw, as does
    // handle 0. Xlib's default error handler would end the process here, so the source has to
    // catch the server's error itself.
    XDestroyWindow(server->display(), window);
    XSync(server->display(), False);
    EXPECT_EQ(source->windowRect(handle), capture::WindowRect{});
    EXPECT_THROW(source->copy(handle, capture::DcKind::Client, 0, 0, 10, 10, picture),
                 forms::Failure);
    EXPECT_THROW(source->copy(handle, capture::DcKind::Window, 0, 0, 10, 10, picture),
                 forms::Failure);
    EXPECT_THROW(source->copy(0, capture::DcKind::Window, 0, 0, 10, 10, picture), forms::Failure);
}

// Any client can make a window far larger than the screen the active one: the capture holds
// its part on the screen, not its whole size.
TEST_P(X11SourcesTest, AHugeActiveWindowIsCutToTheScreen) {
    if (!server->managed()) GTEST_SKIP() << "openbox did not start";
    const Window window = server->showPlainWindow(-50, -40, 20000, 20000);
    ASSERT_TRUE(becomesActive(window));
    const capture::WindowRect outer = source->windowRect(static_cast<forms::NativeHandle>(window));
    // If openbox had made the window fit the screen, there would be nothing to cut and the checks
    // below would prove nothing.
    ASSERT_GT(outer.right - outer.left, kScreenWidth) << "the window manager shrank the window";
    ASSERT_GT(outer.bottom - outer.top, kScreenHeight) << "the window manager shrank the window";

    fakes::FakeRuntime runtime;
    fakes::FakeFrontBuffer frontBuffer;
    fakes::MemoryFileStore files;
    capture::D3DCapture d3d(frontBuffer, files);
    capture::CaptureEngine engine(runtime, *source, d3d, files, [] { return std::string("/s/"); });
    // In this mode CaptureByMode takes the active window, as the sizes expected below show.
    engine.CaptureMode = 1;
    engine.SaveP(engine.CaptureByMode());
    engine.finishWrites();
    const auto image = fakes::readBmp(files.files.at("/s/Vorlik_Cap_1.bmp"));
    ASSERT_TRUE(image);
    // The expected picture is the overlap of the frame and the screen. A frame from x = -50 to
    // 19950 would give left 0 and width 640.
    const int left = std::max(outer.left, 0), top = std::max(outer.top, 0);
    EXPECT_EQ(image->width, std::min(outer.right, kScreenWidth) - left);
    EXPECT_EQ(image->height, std::min(outer.bottom, kScreenHeight) - top);
    // Two opposite corners tie the picture to its place on the screen, which the size alone would
    // not.
    EXPECT_EQ(image->pixel(0, 0), rootPixel(left, top));
    EXPECT_EQ(image->pixel(image->width - 1, image->height - 1),
              rootPixel(left + image->width - 1, top + image->height - 1));
    XDestroyWindow(server->display(), window);
    XSync(server->display(), False);
}

TEST_P(X11SourcesTest, FrontBufferWritesTheWholeRoot) {
    x11::X11FrontBuffer frontBuffer(server->name().c_str());
    fakes::MemoryFileStore files;
    capture::D3DCapture d3d(frontBuffer, files);
    // The device has to exist before CapScr, which throws without one, and the file is looked up
    // after Render.
    ASSERT_TRUE(d3d.InitD3D(0));
    d3d.CapScr("/shots/Vorlik_Cap_1.bmp");
    d3d.Render();
    const auto image = fakes::readBmp(files.files.at("/shots/Vorlik_Cap_1.bmp"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, kScreenWidth);
    EXPECT_EQ(image->height, kScreenHeight);
    EXPECT_EQ(image->pixel(0, 0), rootPixel(0, 0));
    // BMP files usually store the bottom row first, so a picture written upside down would fail at
    // the corners.
    EXPECT_EQ(image->pixel(kScreenWidth - 1, kScreenHeight - 1),
              rootPixel(kScreenWidth - 1, kScreenHeight - 1));
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, X11SourcesTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithShm" : "WithoutShm"; });

// Needs no server, since the display name leads to none. InitD3D reports that by returning false,
// while CapScr throws, and it does so before any file is created.
TEST(X11FrontBuffer, NoDisplayGivesNoDeviceAndCapturesFail) {
    x11::X11FrontBuffer frontBuffer("/nonexistent/display:0");
    fakes::MemoryFileStore files;
    capture::D3DCapture d3d(frontBuffer, files);
    EXPECT_FALSE(d3d.InitD3D(0));
    EXPECT_FALSE(d3d.hasRoot());
    EXPECT_THROW(d3d.CapScr("/shots/Vorlik_Cap_1.bmp"), forms::Failure);
    EXPECT_EQ(files.created, 0);
}

}  // namespace
