// The GlobalShortcuts portal's sequence against a portal of the test's own on a private bus:
// a session, F9 and F11 bound in it, activations of that session handed on and others not;
// a portal that binds nothing or has no such interface leaves grab as it was.
#include "platform/wayland/portal_shortcuts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <string>
#include <vector>

#include "session_tools.h"

namespace wayland {
namespace {

using wayland_e2e::Child;

// Runs the event loop, where the portal's answers arrive, until condition holds.
bool pumpUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > wayland_e2e::kEventually * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

struct Portal {
    std::unique_ptr<Child> process;
    std::vector<std::string> calls;

    explicit Portal(const std::vector<std::string>& options) {
        std::vector<std::string> argv{GRAB_FAKE_SHORTCUTS_PORTAL};
        argv.insert(argv.end(), options.begin(), options.end());
        process = std::make_unique<Child>(argv);
    }
    bool ready() { return process->waitForLine("ready", wayland_e2e::kEventually); }
    // Tells the portal to emit, and waits until it has.
    bool tell(const std::string& line) {
        process->send(line + "\n");
        return readUntil("sent");
    }
    bool readUntil(const std::string& expected) {
        while (auto line = process->line(wayland_e2e::kEventually)) {
            if (*line == expected) return true;
            calls.push_back(*line);
        }
        return false;
    }
};

TEST(PortalShortcuts, BindsF9AndF11InOneSessionAndHandsOnItsActivations) {
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    std::vector<std::string> activated;
    PortalShortcuts shortcuts([&](const std::string& id) { activated.push_back(id); });
    shortcuts.start();
    ASSERT_TRUE(pumpUntil([&] { return shortcuts.state() == "bound"; })) << shortcuts.state();

    ASSERT_TRUE(portal.tell("activate region"));
    ASSERT_TRUE(pumpUntil([&] { return activated.size() == 1; }));
    // Another session's activation, then one of ours to know the first has been seen.
    ASSERT_TRUE(portal.tell("activate-other region"));
    ASSERT_TRUE(portal.tell("activate toggle"));
    ASSERT_TRUE(pumpUntil([&] { return activated.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated, (std::vector<std::string>{"region", "toggle"}));
    EXPECT_EQ(portal.calls,
              (std::vector<std::string>{"CreateSession", "BindShortcuts region:F9 toggle:F11"}));
}

TEST(PortalShortcuts, APortalThatBindsNothingOrHasNoShortcutsLeavesThemUnbound) {
    struct Case {
        const char* option;
        std::string state;
    };
    for (const Case& c :
         {Case{"--bind-nothing", "bound nothing"}, Case{"--no-interface", "unavailable"}}) {
        Portal portal({c.option});
        ASSERT_TRUE(portal.ready()) << c.option;
        bool called = false;
        PortalShortcuts shortcuts([&](const std::string&) { called = true; });
        shortcuts.start();
        ASSERT_TRUE(pumpUntil([&] { return shortcuts.state().rfind(c.state, 0) == 0; }))
            << c.option << ": " << shortcuts.state();
        EXPECT_FALSE(called) << c.option;
    }
}

}  // namespace
}  // namespace wayland
