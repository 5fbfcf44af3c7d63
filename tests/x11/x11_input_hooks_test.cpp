// The X11 hooks on an X server of the test's own: X events as the hooks' messages, and the
// cursor inside the hook where the event being handled left it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <vector>

#include "selection/input_hooks.h"
// Last: Xlib's macros would clash with the names above.
#include <X11/extensions/XTest.h>

#include "platform/x11/x11_input_hooks.h"

// Checks the translation and the delivery of mouse input separately. The first test passes
// hand-built events straight to x11::mouseMessage and needs no server. The second starts a private
// Xvfb, injects input through XTest on the connection the hooks share, and runs the Qt event loop
// until the hook callback has recorded what it saw. Each record pairs the event's position with
// the cursor position asked for inside the callback, and the two must agree.
extern char** environ;

namespace {

TEST(X11MouseMessage, XEventsBecomeTheHooksMessages) {
    struct Case {
        int type;
        unsigned button;
        std::uint32_t message;
        std::uint32_t mouseData;
    };
    // The wheel step is a signed 16-bit value in the high half: 120 gives 0x00780000, and -120
    // gives 0xFF880000.
    const std::uint32_t up = 120u << 16;
    const std::uint32_t down = static_cast<std::uint32_t>(-120) << 16;
    // X reports a wheel notch as a press and a release, so only the press of buttons 4 and 5
    // yields a message; the release yields 0, or one notch would count twice. Buttons 8 and 9
    // share their messages and differ only in the high half of mouseData.
    const Case cases[] = {
        {MotionNotify, 0, 0x200, 0},
        {ButtonPress, 1, 0x201, 0},
        {ButtonRelease, 1, 0x202, 0},
        {ButtonPress, 3, 0x204, 0},
        {ButtonRelease, 3, 0x205, 0},
        {ButtonPress, 2, 0x207, 0},
        {ButtonRelease, 2, 0x208, 0},
        {ButtonPress, 4, 0x20A, up},
        {ButtonRelease, 4, 0, up},
        {ButtonPress, 5, 0x20A, down},
        {ButtonRelease, 5, 0, down},
        {ButtonPress, 6, 0x20E, down},
        {ButtonPress, 7, 0x20E, up},
        {ButtonPress, 8, 0x20B, 1u << 16},
        {ButtonRelease, 8, 0x20C, 1u << 16},
        {ButtonPress, 9, 0x20B, 2u << 16},
        {ButtonRelease, 9, 0x20C, 2u << 16},
        {ButtonPress, 10, 0, 0},
        {KeyPress, 0, 0, 0},
        {EnterNotify, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XEvent event{};
        event.type = c.type;
        // XEvent is a union, so the button field is written only for the types that have one.
        if (c.type == ButtonPress || c.type == ButtonRelease) event.xbutton.button = c.button;
        const x11::MouseMessage mapped = x11::mouseMessage(event);
        EXPECT_EQ(mapped.message, c.message) << "type " << c.type << " button " << c.button;
        EXPECT_EQ(mapped.mouseData, c.mouseData) << "type " << c.type << " button " << c.button;
    }
}

// An Xvfb on the first free display number it finds itself (-displayfd).
class OwnXServer {
  public:
    // Any failure leaves name_ empty, which the test checks before connecting.
    OwnXServer() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        const std::string fd = std::to_string(pipeFds[1]);
        std::vector<std::string> argv{"Xvfb",       "-displayfd", fd,          "-screen", "0",
                                      "640x480x24", "-noreset",   "-nolisten", "tcp"};
        std::vector<char*> args;
        // These pointers refer into the strings of argv, which must stay unchanged until the
        // spawn.
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a server that dies early ends the read below instead
        // of blocking it forever.
        close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (error == 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeFds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~OwnXServer() {
        // A pid of -1 must not reach kill, which would then signal every process it may. The wait
        // reaps the child.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(X11InputHooks, InsideTheHookTheCursorIsWhereTheEventLeftIt) {
    // Declared first and so destroyed last, after the hooks and the connection that use it.
    OwnXServer server;
    ASSERT_FALSE(server.name().empty()) << "no X server";
    auto connection = x11::XConnection::open(server.name().c_str());
    x11::X11InputHooks hooks(connection);
    struct Seen {
        std::uintptr_t message;
        forms::Point event;
        forms::Point cursor;
    };
    std::vector<Seen> seen;
    const selection::HookHandle handle = hooks.setHook(
        selection::HookType::Mouse, [&](int, std::uintptr_t message, std::intptr_t lParam) {
            const auto& record = *reinterpret_cast<const selection::MouseEvent*>(lParam);
            seen.push_back({message, record.pt, hooks.cursorPos()});
            return std::intptr_t{1};
        });
    ASSERT_NE(handle, 0);

    // Press at A and move to B, both queued before the hooks read either.
    Display* input = connection->display();
    XTestFakeMotionEvent(input, 0, 100, 120, CurrentTime);
    XTestFakeButtonEvent(input, 1, True, CurrentTime);
    XTestFakeMotionEvent(input, 0, 300, 250, CurrentTime);
    XTestFakeButtonEvent(input, 1, False, CurrentTime);
    // Once this returns, the server has handled all four requests and its pointer is already at
    // (300, 250). A live pointer query during the press would give that instead of (100, 120).
    XSync(input, False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // If the move to A goes unreported, only three events come and the loop runs to its deadline.
    while (seen.size() < 4 && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    hooks.unhook(handle);

    ASSERT_GE(seen.size(), 3u);
    std::vector<std::uintptr_t> messages;
    for (const Seen& s : seen) {
        messages.push_back(s.message);
        EXPECT_EQ(s.cursor.x, s.event.x) << "message " << s.message;
        EXPECT_EQ(s.cursor.y, s.event.y) << "message " << s.message;
    }
    // The first event seen may be the move to A, made after the grab.
    if (messages.front() == 0x200 && seen.front().event.x == 100) {
        // Both vectors drop the entry, so their indices keep matching.
        seen.erase(seen.begin());
        messages.erase(messages.begin());
    }
    ASSERT_EQ(messages, (std::vector<std::uintptr_t>{0x201, 0x200, 0x202}));
    EXPECT_EQ(seen[0].cursor.x, 100);
    EXPECT_EQ(seen[0].cursor.y, 120);
    EXPECT_EQ(seen[1].cursor.x, 300);
    EXPECT_EQ(seen[1].cursor.y, 250);
}

}  // namespace
