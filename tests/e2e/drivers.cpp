// The builds of the program that the scenarios run against.
#include "e2e/grab_under_test.h"
#include "e2e/linux_grab.h"
#ifdef GRAB_WINDOWS_EXE
#include "e2e/wine_grab.h"
#endif

namespace e2e {

std::vector<Driver> drivers() {
    return {
        {"Linux", [] { return std::make_unique<LinuxGrab>(); }},
#ifdef GRAB_WINDOWS_EXE
        {"Wine", [] { return std::make_unique<WineGrab>(); }},
#endif
    };
}

}  // namespace e2e
