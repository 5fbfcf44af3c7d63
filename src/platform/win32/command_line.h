// A command line that CommandLineToArgvW (and the C runtime) splits back into exactly the
// program and arguments it was built from, whatever characters they hold.
#pragma once

#include <string>
#include <vector>

namespace win32 {

// Fails (forms::Failure) for a program name holding a double quote, which no file name has
// and which the first token of a command line cannot carry.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace win32
