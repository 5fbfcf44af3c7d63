// Lets the test's own thread handle its messages, and with them the hook calls and the
// painting the system asks of it, for a while.
#pragma once

#include <windows.h>

void pumpFor(DWORD milliseconds);
