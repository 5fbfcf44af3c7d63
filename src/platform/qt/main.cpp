// The Linux program: one binary whose back end is chosen at start-up. A Wayland session
// gets the Wayland back end; GRAB_PLATFORM=x11 keeps X11 under XWayland.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/qt/program_start.h"
#include "platform/wayland/wayland_program.h"
#include "platform/x11/x11_program.h"

namespace {

bool onWayland() {
    const char* chosen = std::getenv("GRAB_PLATFORM");
    if (chosen && std::string_view(chosen) == "x11") return false;
    if (chosen && std::string_view(chosen) == "wayland") return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

// One copy per X server: ":0" and ":0.0" are the same session.
std::string x11Session() {
    const char* value = std::getenv("DISPLAY");
    std::string display = value ? value : "";
    const auto colon = display.rfind(':');
    const auto dot = display.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) display.resize(dot);
    return "x11-" + display;
}

// One copy per compositor socket.
std::string waylandSession() {
    const char* value = std::getenv("WAYLAND_DISPLAY");
    return std::string("wayland-") + (value && *value ? value : "wayland-0");
}

}  // namespace

int main(int argc, char** argv) {
    if (onWayland()) return qt::startProgram(argc, argv, waylandSession(), wayland::runProgram);
    return qt::startProgram(argc, argv, x11Session(), x11::runProgram);
}
