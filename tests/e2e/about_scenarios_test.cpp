// The About box on the Linux program: opened from the main window's ".." label, modal over
// it, closed by Esc whatever the modifiers; the main window takes input again afterwards.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "e2e/linux_scenario.h"

namespace e2e {
namespace {

constexpr const char* kAboutTitle = "关于 grab --By Hemrit";

// Writes the pixels as a binary PPM.
void savePpm(const Pixels& pixels, const std::string& path) {
    std::string data =
        "P6\n" + std::to_string(pixels.width) + " " + std::to_string(pixels.height) + "\n255\n";
    for (unsigned rgb : pixels.rgb) {
        data += static_cast<char>(rgb >> 16 & 0xFF);
        data += static_cast<char>(rgb >> 8 & 0xFF);
        data += static_cast<char>(rgb & 0xFF);
    }
    writeText(path, data);
}

class AboutScenarios : public LinuxScenario {
  protected:
    void SetUp() override { startGrab(); }
};

TEST_F(AboutScenarios, DotsOpenTheBoxModallyAndEscClosesItWithAnyModifiers) {
    for (const auto& modifiers :
         std::vector<std::vector<KeySym>>{{}, {XK_Shift_L}, {XK_Control_L}}) {
        SCOPED_TRACE(modifiers.empty() ? "Esc" : "Esc with a modifier");
        click(place::Label3);
        const auto about = waitForWindow(kAboutTitle);
        ASSERT_TRUE(about) << "no About box";
        const Rect frame = session_->frameRect(*about);
        // For the README: GRAB_E2E_SHOTS names a folder that receives the box's picture.
        if (const char* shots = std::getenv("GRAB_E2E_SHOTS"); shots && modifiers.empty()) {
            savePpm(session_->readScreen(frame), std::string(shots) + "/about.ppm");
        }

        // Modal: a click on the main window's check box changes nothing there.
        click(place::Check1, true);
        EXPECT_TRUE(session_->isViewable(*about));
        EXPECT_EQ(session_->activeWindow(), *about);

        for (KeySym modifier : modifiers) input_->key(XK_Escape, {modifier});
        if (modifiers.empty()) input_->key(XK_Escape);
        EXPECT_TRUE(waitFor(kEventually, [&] { return !session_->isViewable(*about); }))
            << "Esc did not close the box";
        EXPECT_TRUE(waitFor(kEventually, [&] {
            return session_->activeWindow() == grab_.mainWindow();
        })) << "the main window did not get the focus back";
        EXPECT_TRUE(grab_.running());
    }
    // The click while the box was open did not tick the box; this one does.
    click(place::Check1, true);
    closeGrab();
    EXPECT_EQ(grab_.storedSetting("Form1", "Check1"), "1");
}

}  // namespace
}  // namespace e2e
