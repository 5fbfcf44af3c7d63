// grab's side of KWin's screenshot interface, against a stand-in service on a session bus of
// the test's own (run by dbus-run-session): the picture read from the pipe in each pixel
// layout KWin uses, and KWin's refusals reported, never a picture.
#include "platform/wayland/kwin_screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "forms/failure.h"
#include "session_tools.h"

namespace wayland {
namespace {

using wayland_e2e::Child;

std::unique_ptr<Child> startStandIn(const std::vector<std::string>& options) {
    std::vector<std::string> argv{GRAB_KWIN_STANDIN};
    argv.insert(argv.end(), options.begin(), options.end());
    auto standIn = std::make_unique<Child>(argv);
    if (!standIn->waitForLine("ready", wayland_e2e::kEventually)) return nullptr;
    return standIn;
}

// The name is used unaltered as the test's suffix, so it may hold only letters, digits and
// underscores.
struct LayoutCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class KWinScreenshotRead : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KWinScreenshotRead, ThePictureIsTheWorkspacePixelForPixel) {
    // Both sides exceed 256 so that the high bits in blue come into play. At (299, 269) red is 43,
    // green is 13 and blue is 1 + 16 = 17, giving 0x2B0D11; a picture shifted by 256 would
    // otherwise look right.
    std::vector<std::string> options{"--width", "300", "--height", "270"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    const auto standIn = startStandIn(options);
    ASSERT_TRUE(standIn);
    ASSERT_TRUE(KWinScreenshot::offered());
    capture::Picture picture;
    KWinScreenshot().read(picture);
    ASSERT_EQ(picture.width(), 300);
    ASSERT_EQ(picture.height(), 270);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t expected = (static_cast<std::uint32_t>(x & 0xFF) << 16) |
                                           (static_cast<std::uint32_t>(y & 0xFF) << 8) |
                                           static_cast<std::uint32_t>((x >> 8) | ((y >> 8) << 4));
            // An assertion, so that a wrong layout stops at its first bad pixel and does not
            // report up to 81,000 of them.
            ASSERT_EQ(picture.pixel(x, y), expected) << "at " << x << "," << y;
        }
    }
}

// With 12 bytes of padding a row takes 300 * 4 + 12 = 1212 bytes, so the reader must step by the
// announced stride and not by the width.
INSTANTIATE_TEST_SUITE_P(Layouts, KWinScreenshotRead,
                         ::testing::Values(LayoutCase{"premultiplied_ARGB", {"--format", "6"}},
                                           LayoutCase{"RGB32_with_padded_rows",
                                                      {"--format", "4", "--pad", "12"}},
                                           LayoutCase{"RGBX8888", {"--format", "17"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KWinScreenshotRefusal, ARefusalOrACutPictureFailsWithTheReason) {
    struct Case {
        const char* option;
        const char* reason;
        // Whether refused() must hold after the failure: a denied caller stays refused, while a
        // picture cut short does not count as a refusal.
        bool refusedForGood;
    };
    for (const Case& c : {Case{"--deny", "X-KDE-DBUS-Restricted-Interfaces", true},
                          Case{"--short", "cut short", false}}) {
        const auto standIn = startStandIn({c.option});
        ASSERT_TRUE(standIn) << c.option;
        capture::Picture picture;
        // Declared outside the try block because its state is checked after the exception.
        KWinScreenshot screenshot;
        try {
            screenshot.read(picture);
            // Reached only if read returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.option << ": a picture was read";
        } catch (const forms::Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos)
                << c.option << ": " << failure.what();
        }
        EXPECT_EQ(screenshot.refused(), c.refusedForGood) << c.option;
    }
}

TEST(KWinScreenshotRefusal, WithoutTheServiceItIsNotOffered) {
    // A stand-in of an earlier case may still be leaving the bus.
    EXPECT_TRUE(
        wayland_e2e::waitFor(wayland_e2e::kEventually, [] { return !KWinScreenshot::offered(); }));
}

}  // namespace
}  // namespace wayland

int main(int argc, char** argv) {
    // Qt's D-Bus classes rely on an application object, so it is created before the tests and
    // outlives them.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
