/*
 * Finds a window in sway's JSON tree and works out its rectangles. find() walks the containers
 * depth first, tiled children before floating ones, and stops at the first window that its
 * caller's test accepts; nothing is kept between calls.
 */
#include "platform/wayland/sway_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>

namespace wayland {

namespace {

// Turns a corner and a size into two corners, shifted by dx and dy: 0, 2, 800x598 shifted by 100,
// 50 gives 100, 52, 900, 650. Missing values count as 0.
capture::WindowRect rectOf(const QJsonObject& box, int dx = 0, int dy = 0) {
    const int x = box.value("x").toInt() + dx;
    const int y = box.value("y").toInt() + dy;
    return {x, y, x + box.value("width").toInt(), y + box.value("height").toInt()};
}

// Containers that hold others have the same type, so only a node without children counts.
bool isWindow(const QJsonObject& node) {
    const QString type = node.value("type").toString();
    return (type == "con" || type == "floating_con") &&
           node.value("nodes").toArray().isEmpty() &&
           node.value("floating_nodes").toArray().isEmpty();
}

SwayWindow windowOf(const QJsonObject& node, const QJsonObject& parent) {
    SwayWindow window;
    window.id = node.value("id").toInteger();
    window.outer = rectOf(node.value("rect").toObject());
    // window_rect is relative to rect, so this must use the outer corner before the titles move it
    // up.
    window.content =
        rectOf(node.value("window_rect").toObject(), window.outer.left, window.outer.top);
    // sway's rect leaves out the title bar, which lies right above it; in a stacked
    // container every sibling's title is stacked there.
    const int titleHeight = node.value("deco_rect").toObject().value("height").toInt();
    int titles = 1;
    if (parent.value("layout").toString() == "stacked") {
        titles = std::max<int>(1, static_cast<int>(parent.value("nodes").toArray().size()));
    }
    // Three stacked siblings with titles of 24 raise a top of 100 to 28.
    window.outer.top -= titleHeight * titles;
    return window;
}

std::optional<SwayWindow> find(const std::string& treeJson,
                               const std::function<bool(const QJsonObject&)>& wanted) {
    const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(treeJson));
    // Text that is not valid JSON ends here too, as an empty document.
    if (!tree.isObject()) return std::nullopt;
    std::optional<SwayWindow> found;
    // A std::function, because the lambda has to call itself.
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(key).toArray()) {
                // Ends the loops of the outer levels once an inner one has found the window.
                if (found) return;
                const QJsonObject object = child.toObject();
                if (isWindow(object) && wanted(object)) {
                    found = windowOf(object, node);
                    return;
                }
                walk(object);
            }
        }
    };
    walk(tree.object());
    return found;
}

}  // namespace

// An empty workspace can have the focus as well, but isWindow() rejects its type, so nothing is
// found.
std::optional<SwayWindow> focusedWindow(const std::string& treeJson) {
    return find(treeJson, [](const QJsonObject& node) { return node.value("focused").toBool(); });
}

std::optional<SwayWindow> windowById(const std::string& treeJson, std::int64_t id) {
    return find(treeJson,
                [id](const QJsonObject& node) { return node.value("id").toInteger() == id; });
}

}  // namespace wayland
