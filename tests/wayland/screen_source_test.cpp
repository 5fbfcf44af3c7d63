// Without a compositor to read, a capture fails with the reason and the device is refused:
// never a black picture passed off as the screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/failure.h"
#include "platform/wayland/wayland_front_buffer.h"
#include "platform/wayland/wayland_screen_source.h"

namespace wayland {
namespace {

TEST(WaylandScreenSource, WithoutACompositorEveryReadFailsWithTheReason) {
    const char* before = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = before ? before : "";
    setenv("WAYLAND_DISPLAY", "/nonexistent/grab-test-display", 1);
    WaylandScreenSource screen;
    if (before) {
        setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("WAYLAND_DISPLAY");
    }

    EXPECT_NE(screen.whyUnavailable(), "");
    capture::Picture picture;
    try {
        screen.copy(screen.desktopWindow(), capture::DcKind::Client, 0, 0, 10, 10, picture);
        ADD_FAILURE() << "a copy without a compositor succeeded";
    } catch (const forms::Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), screen.whyUnavailable());
    }
    EXPECT_EQ(screen.desktopBounds().width, 0);

    WaylandFrontBuffer frontBuffer(screen);
    const auto direct3D = frontBuffer.direct3DCreate(frontBuffer.createRoot());
    EXPECT_THROW(frontBuffer.createDevice(direct3D, 0, 0, {}), forms::Failure);
}

}  // namespace
}  // namespace wayland
