// Runs the Windows service tests; the exit code is the number of failed cases. Started as
// "--make-direct3d" it instead makes a Direct3D object as the program does, and exits 0 when
// it could.
#include <cstring>

#include "check.h"
#include "platform/win32/d3d8_front_buffer.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--make-direct3d") == 0) {
        try {
            win32::D3D8FrontBuffer system;
            system.direct3DCreate(system.createRoot());
            return 0;
        } catch (...) {
            return 1;
        }
    }
    return check::runAll();
}
