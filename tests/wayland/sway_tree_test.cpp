// Windows found in sway's layout tree, with their title bars.
#include "platform/wayland/sway_tree.h"

#include <gtest/gtest.h>

namespace wayland {
namespace {

// Cut down from a real get_tree answer: a tiled window, a stacked pair, a floating window.
constexpr const char* Tree = R"({
 "id": 1, "type": "root", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
 "nodes": [{"id": 3, "type": "output", "nodes": [{"id": 4, "type": "workspace",
  "layout": "splith", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
  "nodes": [
   {"id": 5, "type": "con", "focused": false, "layout": "none",
    "rect": {"x": 0, "y": 25, "width": 640, "height": 695},
    "window_rect": {"x": 2, "y": 0, "width": 636, "height": 693},
    "deco_rect": {"x": 0, "y": 0, "width": 640, "height": 25}, "nodes": []},
   {"id": 6, "type": "con", "layout": "stacked",
    "rect": {"x": 640, "y": 0, "width": 640, "height": 720},
    "nodes": [
     {"id": 7, "type": "con", "focused": false,
      "rect": {"x": 640, "y": 50, "width": 640, "height": 670},
      "window_rect": {"x": 2, "y": 0, "width": 636, "height": 668},
      "deco_rect": {"x": 0, "y": 0, "width": 640, "height": 25}, "nodes": []},
     {"id": 8, "type": "con", "focused": false,
      "rect": {"x": 640, "y": 50, "width": 640, "height": 670},
      "window_rect": {"x": 2, "y": 0, "width": 636, "height": 668},
      "deco_rect": {"x": 0, "y": 25, "width": 640, "height": 25}, "nodes": []}]}],
  "floating_nodes": [
   {"id": 9, "type": "floating_con", "focused": true,
    "rect": {"x": 509, "y": 265, "width": 261, "height": 192},
    "window_rect": {"x": 2, "y": 0, "width": 257, "height": 190},
    "deco_rect": {"x": 509, "y": 240, "width": 261, "height": 25}, "nodes": []}]}]}]})";

// The focused window is the floating one. Its outer rectangle joins deco_rect and rect: the title
// starts at y 240, the body ends at 265 + 192 = 457, and the right edge is 509 + 261 = 770. The
// content is window_rect shifted by the origin of rect: left 509 + 2 = 511, right 511 + 257 = 768,
// bottom 265 + 190 = 455.
TEST(SwayTree, FocusedWindowHasItsTitleBarAndItsContent) {
    const auto window = focusedWindow(Tree);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->id, 9);
    EXPECT_EQ(window->outer, (capture::WindowRect{509, 240, 770, 457}));
    EXPECT_EQ(window->content, (capture::WindowRect{511, 265, 768, 455}));
}

// A tiled window's deco_rect counts from its parent, while the floating one's is in layout
// coordinates. Window 8 has its own title at y 25 to 50, yet its outer top is 0.
TEST(SwayTree, WindowsByIdIncludeEveryTitleAboveThem) {
    struct Case {
        std::int64_t id;
        capture::WindowRect outer;
    };
    for (const Case& c : {Case{5, {0, 0, 640, 720}},
                          // Both titles of a stacked pair lie above each of its windows.
                          Case{7, {640, 0, 1280, 720}}, Case{8, {640, 0, 1280, 720}}}) {
        const auto window = windowById(Tree, c.id);
        // A failed ASSERT leaves the whole test, so an empty result is not dereferenced and later
        // cases don't run.
        ASSERT_TRUE(window) << c.id;
        EXPECT_EQ(window->outer, c.outer) << c.id;
    }
}

TEST(SwayTree, NoWindowForContainersOrUnreadableAnswers) {
    EXPECT_FALSE(windowById(Tree, 6));  // a container, not a window
    EXPECT_FALSE(windowById(Tree, 4));
    // The focus is on an empty workspace: a node is marked focused, but it is no window.
    EXPECT_FALSE(focusedWindow(R"({"id": 1, "type": "root", "nodes": [{"id": 4,
        "type": "workspace", "focused": true, "nodes": []}]})"));
    // Text that doesn't parse gives an empty result; an escaping exception would fail the test.
    EXPECT_FALSE(focusedWindow("not json"));
    EXPECT_FALSE(focusedWindow(""));
}

}  // namespace
}  // namespace wayland
