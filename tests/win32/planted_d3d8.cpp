// A d3d8.dll as someone might plant it beside a downloaded program: its Direct3D object is
// never made, so a program that loaded it instead of the system's cannot capture.
#include <windows.h>

extern "C" __declspec(dllexport) void* WINAPI Direct3DCreate8(UINT) { return nullptr; }
