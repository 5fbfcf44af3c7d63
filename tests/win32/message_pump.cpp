/*
 * Handles the calling thread's queued messages in rounds about ten milliseconds apart until time
 * runs out.
 */
#include "message_pump.h"

void pumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}
