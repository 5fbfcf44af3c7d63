// Starting programs from an argument vector without a shell, and reaping them when they end.
#pragma once

#include <string>
#include <vector>

namespace qt {

// Starts program (looked up on PATH when it has no '/') with its arguments and does not
// wait. Fails (forms::Failure) when it cannot be started. The child is reaped when it ends.
void startDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qt
