// The builds of the program that the scenarios run against.
#include "e2e/grab_under_test.h"
#include "e2e/linux_grab.h"

namespace e2e {

std::vector<Driver> drivers() {
    return {
        {"Linux", [] { return std::make_unique<LinuxGrab>(); }},
    };
}

}  // namespace e2e
