// The Linux program: one binary whose back end is chosen at start-up.
#include <cstdlib>
#include <string>

#include "platform/qt/program_start.h"
#include "platform/x11/x11_program.h"

namespace {

// One copy per X server: ":0" and ":0.0" are the same session.
std::string x11Session() {
    const char* value = std::getenv("DISPLAY");
    std::string display = value ? value : "";
    const auto colon = display.rfind(':');
    const auto dot = display.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) display.resize(dot);
    return "x11-" + display;
}

}  // namespace

int main(int argc, char** argv) {
    return qt::startProgram(argc, argv, x11Session(), x11::runProgram);
}
