// Qt key events in the Windows terms of the model: virtual key codes and shift bits.
#pragma once

#include <QKeyEvent>

namespace qt {

// The virtual key code of the key, 0 when it has none.
int virtualKey(const QKeyEvent& event);
// Shift 1, Ctrl 2, Alt 4.
int shiftBits(Qt::KeyboardModifiers modifiers);

}  // namespace qt
