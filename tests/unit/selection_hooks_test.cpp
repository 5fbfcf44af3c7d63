// The hook procedures and the install/remove rules, with recording dispatchers.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "fakes/fake_hooks.h"
#include "selection/hook_module.h"

namespace {

using selection::HookType;

// Both dispatchers only record what reaches them and return a result the test has chosen, so a
// test sees separately what the module dispatched and what it passed down the hook chain.
struct HookModuleTest : ::testing::Test {
    // Declared before module, so it is destroyed after it: the module's destructor still unhooks
    // through this object.
    fakes::FakeHooks hooks;
    std::vector<std::pair<std::int32_t, std::int16_t>> keys;
    std::vector<std::tuple<std::uint32_t, std::int16_t, std::int32_t, std::int32_t>> mice;
    // Zero lets an event go on to the next hook, 1 consumes it. A test changes these between
    // events.
    std::int32_t keyResult = 0;
    std::int32_t mouseResult = 0;
    selection::HookModule module{
        hooks,
        [this](std::int32_t vkCode, std::int16_t mask) {
            keys.emplace_back(vkCode, mask);
            return keyResult;
        },
        [this](std::uint32_t message, std::int16_t mask, std::int32_t x, std::int32_t y) {
            mice.emplace_back(message, mask, x, y);
            return mouseResult;
        }};
};

TEST_F(HookModuleTest, ModifierMaskFromTheGenericKeys) {
    struct Case {
        std::vector<int> held;
        std::int16_t mask;
    };
    // Shift adds 1, Control 2 and Alt 4, so Control with Alt gives 6 and all three give 7.
    const Case cases[] = {
        {{}, 0},
        {{selection::VkShift}, 1},
        {{selection::VkControl}, 2},
        {{selection::VkMenu}, 4},
        {{selection::VkShift, selection::VkControl}, 3},
        {{selection::VkControl, selection::VkMenu}, 6},
        {{selection::VkShift, selection::VkMenu}, 5},
        {{selection::VkShift, selection::VkControl, selection::VkMenu}, 7},
        // Left and right keys (VK_LSHIFT, VK_RCONTROL) are not asked.
        {{0xA0, 0xA3}, 0},
    };
    for (const Case& c : cases) {
        hooks.held = {c.held.begin(), c.held.end()};
        EXPECT_EQ(module.ModifierMask(), c.mask) << c.held.size();
    }
}

TEST_F(HookModuleTest, OnlyBit15OfTheKeyStateCountsAsHeld) {
    // The state 1 has only the lowest bit set, which Windows uses for a toggled key such as Caps
    // Lock. Bit 15, the one for a key held down, is clear, so the mask must stay 0.
    struct ToggledOnly : fakes::FakeHooks {
        std::int16_t keyState(int) override { return 1; }
    } toggled;
    // Null dispatchers will do here, since no hook is installed and no event is sent.
    selection::HookModule other(toggled, nullptr, nullptr);
    EXPECT_EQ(other.ModifierMask(), 0);
}

TEST_F(HookModuleTest, KeyPressesReachTheDispatcherWithTheMask) {
    module.InstallKeyboardHook();
    hooks.held = {selection::VkControl};
    hooks.sendKey(0x100, 120);
    // Control is let go between the two presses. The second mask is then 0, which shows that the
    // modifiers are read anew at each press and not kept from the last one.
    hooks.held = {};
    hooks.sendKey(0x104, 122);  // WM_SYSKEYDOWN, as with Alt
    EXPECT_EQ(keys, (std::vector<std::pair<std::int32_t, std::int16_t>>{{120, 2}, {122, 0}}));
}

TEST_F(HookModuleTest, ConsumedPressesGoNoFurtherOthersArePassedOnUnchanged) {
    module.InstallKeyboardHook();
    const selection::HookHandle handle = module.KeyboardHookHandle();
    keyResult = 1;
    EXPECT_EQ(hooks.sendKey(0x100, 120), 1);
    EXPECT_TRUE(hooks.passedOn.empty());

    keyResult = 0;
    // This is the answer of the next hook in the chain. The procedure must hand it back unchanged,
    // so 42 comes out and not the dispatcher's 0.
    hooks.nextResult = 42;
    EXPECT_EQ(hooks.sendKey(0x100, 65), 42);
    ASSERT_EQ(hooks.passedOn.size(), 1u);
    EXPECT_EQ(hooks.passedOn[0].handle, handle);
    EXPECT_EQ(hooks.passedOn[0].nCode, 0);
    EXPECT_EQ(hooks.passedOn[0].wParam, 0x100u);
}

TEST_F(HookModuleTest, ReleasesAndNegativeCodesAreNeverDispatched) {
    module.InstallKeyboardHook();
    // The dispatcher would consume anything it was given. Getting 7, the next hook's answer, back
    // from all three calls therefore shows it was not asked.
    keyResult = 1;
    hooks.nextResult = 7;
    EXPECT_EQ(hooks.sendKey(0x101, 120), 7);      // WM_KEYUP
    EXPECT_EQ(hooks.sendKey(0x105, 122), 7);      // WM_SYSKEYUP
    EXPECT_EQ(hooks.sendKey(0x100, 120, -1), 7);  // nCode < 0
    EXPECT_TRUE(keys.empty());
    ASSERT_EQ(hooks.passedOn.size(), 3u);
    EXPECT_EQ(hooks.passedOn[2].nCode, -1);
    EXPECT_EQ(hooks.passedOn[2].wParam, 0x100u);
}

TEST_F(HookModuleTest, EveryMouseMessageReachesTheDispatcher) {
    module.InstallMouseHook();
    hooks.held = {selection::VkShift};
    // Moves, button presses and releases, both wheels and the extra buttons: the hook itself
    // filters no message. The negative x must arrive with its sign, as on a screen left of the
    // primary one.
    const std::uint32_t messages[] = {0x200, 0x201, 0x202, 0x204, 0x205, 0x207,
                                      0x208, 0x20A, 0x20B, 0x20C, 0x20E};
    for (std::uint32_t message : messages) hooks.sendMouse(message, {-5, 30});
    ASSERT_EQ(mice.size(), std::size(messages));
    for (std::size_t i = 0; i < mice.size(); ++i) {
        EXPECT_EQ(mice[i], std::make_tuple(messages[i], std::int16_t{1}, -5, 30));
    }
    // The dispatcher answered 0 throughout, so being dispatched does not keep a message from the
    // next hook.
    EXPECT_EQ(hooks.passedOn.size(), std::size(messages));
}

TEST_F(HookModuleTest, MouseResultConsumesOrPassesOn) {
    module.InstallMouseHook();
    mouseResult = 1;
    EXPECT_EQ(hooks.sendMouse(0x201, {1, 2}), 1);
    EXPECT_TRUE(hooks.passedOn.empty());
    mouseResult = 0;
    hooks.nextResult = 9;
    // A negative code skips the dispatcher but not the chain, so the count below stays at the one
    // event sent before.
    EXPECT_EQ(hooks.sendMouse(0x201, {1, 2}, -3), 9);
    EXPECT_EQ(mice.size(), 1u);
    ASSERT_EQ(hooks.passedOn.size(), 1u);
    EXPECT_EQ(hooks.passedOn[0].handle, module.MouseHookHandle());
    EXPECT_EQ(hooks.passedOn[0].nCode, -3);
}

TEST_F(HookModuleTest, InstallingTwiceLeavesOneHook) {
    module.InstallKeyboardHook();
    const selection::HookHandle first = module.KeyboardHookHandle();
    module.InstallKeyboardHook();
    EXPECT_EQ(hooks.installed(HookType::Keyboard), 1);
    // The second install unhooks the handle it held before storing the new one. Otherwise the
    // first hook would stay in the system with nobody knowing its handle.
    EXPECT_EQ(hooks.unhooked, std::vector<selection::HookHandle>{first});
    EXPECT_NE(module.KeyboardHookHandle(), first);
    module.InstallMouseHook();
    module.InstallMouseHook();
    EXPECT_EQ(hooks.installed(HookType::Mouse), 1);
    EXPECT_EQ(hooks.installed(HookType::Keyboard), 1);
}

TEST_F(HookModuleTest, RemovingSetsZeroOnlyWhenTheSystemAgrees) {
    module.RemoveKeyboardHook();
    EXPECT_EQ(module.KeyboardHookHandle(), 0);

    module.InstallKeyboardHook();
    const selection::HookHandle handle = module.KeyboardHookHandle();
    // While the system refuses, the handle must be kept: it is the only means to try again, as the
    // second removal below does with success.
    hooks.refuseUnhook = true;
    module.RemoveKeyboardHook();
    EXPECT_EQ(module.KeyboardHookHandle(), handle);
    hooks.refuseUnhook = false;
    module.RemoveKeyboardHook();
    EXPECT_EQ(module.KeyboardHookHandle(), 0);
    EXPECT_EQ(hooks.installed(HookType::Keyboard), 0);
}

TEST_F(HookModuleTest, RefusedRemovalThenInstallStoresTheNewHandle) {
    module.InstallMouseHook();
    hooks.refuseUnhook = true;
    module.InstallMouseHook();
    // The refused hook is still in the system, so two are counted. The module holds one handle
    // only, and it must be that of the newer hook, the last entry by key.
    EXPECT_EQ(hooks.installed(HookType::Mouse), 2);
    EXPECT_EQ(module.MouseHookHandle(), hooks.hooks.rbegin()->first);
}

TEST_F(HookModuleTest, FailedInstallStoresZeroAndSeesNothing) {
    hooks.failSetHook = true;
    module.InstallKeyboardHook();
    EXPECT_EQ(module.KeyboardHookHandle(), 0);
    // An empty result means that no hook received the key, unlike a 0, which a hook procedure
    // could have returned.
    EXPECT_FALSE(hooks.sendKey(0x100, 120).has_value());
}

TEST_F(HookModuleTest, TheMouseHookCanRemoveItselfWhileItRuns) {
    // The dispatcher needs the module it is handed to, which does not exist yet when the lambda is
    // built. The pointer is filled in below, before any event can arrive.
    selection::HookModule* self = nullptr;
    selection::HookModule removing(hooks, nullptr,
                                   [&](std::uint32_t, std::int16_t, std::int32_t, std::int32_t) {
                                       // The hook goes away in the middle of its own procedure.
                                       // The result 1 must still count afterwards, so the event is
                                       // consumed and not passed on.
                                       self->RemoveMouseHook();
                                       return 1;
                                   });
    self = &removing;
    removing.InstallMouseHook();
    EXPECT_EQ(hooks.sendMouse(0x202, {0, 0}), 1);
    EXPECT_EQ(removing.MouseHookHandle(), 0);
    EXPECT_EQ(hooks.installed(HookType::Mouse), 0);
    EXPECT_TRUE(hooks.passedOn.empty());
}

TEST_F(HookModuleTest, DestructionRemovesTheHooksItHolds) {
    {
        // The inner block ends the module's life before the check, while the fake hooks live on to
        // be looked at.
        selection::HookModule shortLived(hooks, nullptr, nullptr);
        shortLived.InstallKeyboardHook();
        shortLived.InstallMouseHook();
    }
    EXPECT_TRUE(hooks.hooks.empty());
}

}  // namespace
