// Model values in Qt's terms: colours, fonts, texts and text positions.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "forms/types.h"

namespace qt {

// A stored colour; system colours come from the application palette.
QColor toQColor(forms::Color color);
// The application font with the family, size and styles of the model's font.
QFont toQFont(const forms::Font& font);

// Positions in a text: the model counts code points, Qt counts UTF-16 units.
int codePointsBefore(const QString& text, int utf16Position);
int utf16Position(const QString& text, int codePoints);

}  // namespace qt
