// Where system programs and libraries come from: the system folders, never the program's own
// folder or the current one, where anybody who can put a file beside a downloaded grab.exe
// could plant an explorer.exe, an mspaint.exe or a d3d8.dll.
#pragma once

#include <string>

namespace win32 {

// The system folder (System32), without a trailing backslash.
std::wstring systemFolder();

// The program to start for a name: a bare name ("explorer", "mspaint.exe") is a system
// program, found in the system folder, then the Windows folder, then where the shell's own
// App Paths entry names it; a path (a viewer the user picked) is taken as it is, made full.
// Fails (forms::Failure) when a bare name is found in none of them.
std::wstring programPath(const std::wstring& program);

// From now on, libraries loaded by name come from the system folder only. Where the system
// cannot do that yet (Windows 7 without its update), nothing changes, and libraries are
// loaded by their full path anyway.
void loadLibrariesFromTheSystemFolderOnly();

}  // namespace win32
