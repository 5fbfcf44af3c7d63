// A request to sway over its IPC socket ($SWAYSOCK): one connection per request, which is
// what swaymsg does too.
#pragma once

#include <cstdint>
#include <string>

namespace wayland {

inline constexpr std::uint32_t SwayGetTree = 4;

// The socket named by $SWAYSOCK, empty outside sway.
std::string swaySocketPath();
// Sends one message and returns the payload of the answer; fails (forms::Failure) when the
// socket cannot be reached or the answer is cut short.
std::string swayRequest(const std::string& socketPath, std::uint32_t type,
                        const std::string& payload = {});

}  // namespace wayland
