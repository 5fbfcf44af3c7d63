// The probe as the viewer the program starts with a capture: copied to a name ending in
// "viewer.exe", it records how it was started.
#pragma once

// Whether this copy of the probe runs as a recording viewer.
bool runsAsViewer();
// Appends the number of arguments and then each argument on a line of its own, UTF-8, to
// the file named like the program with ".record" added.
int recordArguments(int count, wchar_t** arguments);
