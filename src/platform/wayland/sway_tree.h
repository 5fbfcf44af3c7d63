// The windows in sway's layout tree (its get_tree answer): the focused one, or one by id,
// with its outer rectangle (title bar and borders) and its content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/screen_source.h"

namespace wayland {

struct SwayWindow {
    std::int64_t id = 0;
    capture::WindowRect outer;    // layout pixels, decorations included
    capture::WindowRect content;  // the client's own surface
};

// The focused window; none when the focus is on an empty workspace or the tree is unreadable.
std::optional<SwayWindow> focusedWindow(const std::string& treeJson);
std::optional<SwayWindow> windowById(const std::string& treeJson, std::int64_t id);

}  // namespace wayland
