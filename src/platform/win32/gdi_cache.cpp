#include "platform/win32/gdi_cache.h"

#include <cmath>

#include "platform/win32/utf16.h"

namespace win32 {

COLORREF colorRef(forms::Color color) {
    if (color.isSystem()) return GetSysColor(color.systemIndex());
    return RGB(color.red(), color.green(), color.blue());
}

GdiCache::~GdiCache() {
    for (const auto& entry : brushes_) DeleteObject(entry.second);
    for (const auto& entry : fonts_) DeleteObject(entry.second);
}

HBRUSH GdiCache::brush(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH made = CreateSolidBrush(color);
    brushes_.emplace(color, made);
    return made;
}

HFONT GdiCache::font(const forms::Font& font, int dpi) {
    for (const auto& entry : fonts_) {
        if (entry.first == font) return entry.second;
    }
    const int height = -static_cast<int>(std::lround(font.points * dpi / 72.0));
    // Charset 0 asks for the face as it is; the mapper then keeps to the face's own.
    const DWORD charset = font.charset == 0 ? DEFAULT_CHARSET : static_cast<DWORD>(font.charset);
    HFONT made = CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                             font.underline ? TRUE : FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             widen(font.name).c_str());
    fonts_.emplace_back(font, made);
    return made;
}

}  // namespace win32
