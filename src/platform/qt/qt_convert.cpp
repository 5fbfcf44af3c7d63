#include "platform/qt/qt_convert.h"

#include <QApplication>
#include <QPalette>

namespace qt {
namespace {

// The Windows system colour indexes mapped to the palette role that plays that part.
QPalette::ColorRole systemRole(int index) {
    switch (index) {
        case 1:   // desktop
        case 12:  // application workspace
        case 16:  // button shadow
            return QPalette::Dark;
        case 2:   // active caption
        case 13:  // highlight
            return QPalette::Highlight;
        case 5:  // window background
            return QPalette::Base;
        case 6:   // window frame
        case 21:  // 3D dark shadow
            return QPalette::Shadow;
        case 7:  // menu text
            return QPalette::WindowText;
        case 8:  // window text
            return QPalette::Text;
        case 9:   // caption text
        case 14:  // highlighted text
            return QPalette::HighlightedText;
        case 15:  // button face
            return QPalette::Button;
        case 17:  // gray text
            return QPalette::PlaceholderText;
        case 18:  // button text
            return QPalette::ButtonText;
        case 20:  // 3D highlight
            return QPalette::Light;
        case 22:  // 3D light
            return QPalette::Midlight;
        case 23:  // tooltip text
            return QPalette::ToolTipText;
        case 24:  // tooltip background
            return QPalette::ToolTipBase;
        default:  // menu, borders and the rest
            return QPalette::Window;
    }
}

}  // namespace

QColor toQColor(forms::Color color) {
    if (color.isSystem()) return QApplication::palette().color(systemRole(color.systemIndex()));
    return QColor(color.red(), color.green(), color.blue());
}

QFont toQFont(const forms::Font& font) {
    QFont result = QApplication::font();
    if (!font.name.empty()) {
        // A family this system lacks falls back to the usual one, which also covers CJK.
        result.setFamilies({QString::fromStdString(font.name), QApplication::font().family()});
    }
    if (font.points > 0) result.setPointSizeF(font.points);
    result.setBold(font.bold);
    result.setUnderline(font.underline);
    return result;
}

int codePointsBefore(const QString& text, int utf16Position) {
    int count = 0;
    const int end = std::min<int>(utf16Position, text.size());
    for (int i = 0; i < end; ++i) {
        if (!text.at(i).isLowSurrogate()) ++count;
    }
    return count;
}

int utf16Position(const QString& text, int codePoints) {
    int position = 0;
    while (position < text.size() && codePoints > 0) {
        position += text.at(position).isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
        --codePoints;
    }
    return position;
}

}  // namespace qt
