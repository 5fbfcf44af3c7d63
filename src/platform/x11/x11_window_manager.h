// Requests to the window manager that Qt does not make the way grab needs them.
#pragma once

#include <QWidget>

namespace x11 {

// Asks the window manager to raise and focus the window as a pager would, which focus
// stealing prevention lets through.
void activateThroughWindowManager(const QWidget& window);

}  // namespace x11
