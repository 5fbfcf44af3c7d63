// Requests to the window manager that Qt does not make the way grab needs them.
#pragma once

#include <QWidget>

namespace x11 {

// Asks the window manager to raise and focus the window as a pager would, which focus
// stealing prevention lets through.
void activateThroughWindowManager(const QWidget& window);

// Moves and sizes a window to a rectangle of X pixels, past Qt's scaling, on Qt's own
// connection so the request comes after Qt's own for the window.
void placeInXPixels(QWidget& window, const QRect& rect);

}  // namespace x11
