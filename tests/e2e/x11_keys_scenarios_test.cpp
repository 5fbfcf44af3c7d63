// The system-wide keys of the X11 program against what the X server does to them: lock
// modifiers in the key state, and another client holding a key first.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "e2e/linux_scenario.h"
#include "e2e/scenario_support.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
// clang-format on

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The status line Lab: 60, 2610, 3735 x 195 twips in the client area, at 15 twips a pixel.
constexpr Rect kStatusLine{60 / 15, 2610 / 15, 3735 / 15, 195 / 15};

class X11Keys : public LinuxScenario {
  protected:
    void TearDown() override {
        setLocks(0);
        if (savedMap_) {
            XSetModifierMapping(session_->display(), savedMap_);
            XFreeModifiermap(savedMap_);
            XSync(session_->display(), False);
        }
        LinuxScenario::TearDown();
    }

    void setLocks(unsigned mask) {
        XkbLockModifiers(session_->display(), XkbUseCoreKbd, LockMask | Mod2Mask | Mod3Mask, mask);
        XSync(session_->display(), False);
    }
    // Scroll Lock on Mod3, as some desktops map it, for the program started after.
    void mapScrollLock() {
        Display* display = session_->display();
        savedMap_ = XGetModifierMapping(display);
        XModifierKeymap* map = XGetModifierMapping(display);
        map = XInsertModifiermapEntry(map, XKeysymToKeycode(display, XK_Scroll_Lock), Mod3MapIndex);
        ASSERT_EQ(XSetModifierMapping(display, map), MappingSuccess);
        XFreeModifiermap(map);
        XSync(display, False);
    }
    // grab's pointer grab: the sign of a running selection.
    bool selecting() { return session_->pointerGrabbed(); }
    // Pixels of another colour than the line's background: drawn text.
    int statusInk() {
        const Pixels line =
            session_->readScreen({client_.x + kStatusLine.x, client_.y + kStatusLine.y,
                                  kStatusLine.width, kStatusLine.height});
        std::map<unsigned, int> counts;
        for (unsigned rgb : line.rgb) ++counts[rgb];
        int most = 0;
        for (const auto& [rgb, count] : counts) most = std::max(most, count);
        return static_cast<int>(line.rgb.size()) - most;
    }

    XModifierKeymap* savedMap_ = nullptr;
};

TEST_F(X11Keys, F9AndF11ReachGrabUnderEveryLockState) {
    mapScrollLock();
    startGrab();
    struct Case {
        const char* locks;
        unsigned mask;
    };
    const Case cases[] = {
        {"none", 0},
        {"CapsLock", LockMask},
        {"NumLock", Mod2Mask},
        {"CapsLock and NumLock", LockMask | Mod2Mask},
        {"ScrollLock", Mod3Mask},
    };
    for (const Case& c : cases) {
        setLocks(c.mask);
        input_->key(XK_F9);
        EXPECT_TRUE(waitFor(kEventually, [&] { return selecting(); })) << "F9 with " << c.locks;
        input_->key(XK_F9);
        EXPECT_TRUE(waitFor(kEventually, [&] { return !selecting(); }))
            << "second F9 with " << c.locks;
        input_->key(XK_F11);
        EXPECT_TRUE(waitFor(kEventually, [&] { return !mainShown(); })) << "F11 with " << c.locks;
        input_->key(XK_F11);
        EXPECT_TRUE(waitFor(kEventually, [&] { return mainShown(); }))
            << "second F11 with " << c.locks;
    }
}

TEST_F(X11Keys, AKeyHeldByAnotherClientIsToldAndTakenOnceItIsFree) {
    startGrab();
    EXPECT_EQ(statusInk(), 0) << "the status line is not empty at start";
    closeGrab();

    // Another client holds F11 in every lock state, as a desktop's shortcut daemon does.
    Display* other = XOpenDisplay(session_->displayName().c_str());
    ASSERT_NE(other, nullptr);
    const KeyCode f11 = XKeysymToKeycode(other, XK_F11);
    const Window root = DefaultRootWindow(other);
    for (unsigned locks :
         {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
        XGrabKey(other, f11, locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(other, False);

    const std::string errors = home_.path() + "/stderr";
    grab_.setErrorFile(errors);
    startGrab();
    EXPECT_TRUE(waitFor(kEventually, [&] { return statusInk() > 20; }))
        << "the status line tells nothing";
    const std::string line = "grab: F11 is held by another program";
    ASSERT_TRUE(
        waitFor(kEventually, [&] { return readText(errors).find(line) != std::string::npos; }));
    // Tried again each second, told once.
    sleepMs(2500);
    const std::string told = readText(errors);
    EXPECT_EQ(told.find(line), told.rfind(line)) << told;
    EXPECT_EQ(told.find("F9"), std::string::npos) << "F9 was free: " << told;

    XUngrabKey(other, f11, AnyModifier, root);
    XSync(other, False);
    const auto freed = Clock::now();
    bool hidden = false;
    while (!hidden && Clock::now() - freed < std::chrono::milliseconds(2000)) {
        input_->key(XK_F11);
        hidden = waitFor(0.15, [&] { return !mainShown(); });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - freed).count();
    EXPECT_TRUE(hidden) << "F11 did not reach grab within 2 s of being freed";
    EXPECT_LE(seconds, 2.0);
    XCloseDisplay(other);
}

}  // namespace
}  // namespace e2e
