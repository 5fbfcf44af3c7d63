/*
 * Turns stored colours into COLORREFs and hands out GDI brushes and fonts, each made on first
 * request and kept for later ones. The cache owns the handles and deletes them in its destructor,
 * so callers must not delete them.
 */
#include "platform/win32/gdi_cache.h"

#include "platform/win32/utf16.h"

namespace win32 {

COLORREF colorRef(forms::Color color) {
    if (color.isSystem()) return GetSysColor(color.systemIndex());
    return RGB(color.red(), color.green(), color.blue());
}

GdiCache::~GdiCache() {
    for (const auto& entry : brushes_) DeleteObject(entry.second);
    for (const MadeFont& made : fonts_) DeleteObject(made.handle);
}

HBRUSH GdiCache::brush(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH made = CreateSolidBrush(color);
    brushes_.emplace(color, made);
    return made;
}

HFONT GdiCache::font(const forms::Font& font, int pixelHeight) {
    for (const MadeFont& made : fonts_) {
        if (made.font == font && made.pixelHeight == pixelHeight) return made.handle;
    }
    // Charset 0 asks for the face as it is; the mapper then keeps to the face's own.
    const DWORD charset = font.charset == 0 ? DEFAULT_CHARSET : static_cast<DWORD>(font.charset);
    // A negative height asks the font mapper for em height instead of cell height: pixelHeight 16
    // is passed as -16, and internal leading is not counted in it.
    HFONT made = CreateFontW(-pixelHeight, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                             font.underline ? TRUE : FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             widen(font.name).c_str());
    fonts_.push_back(MadeFont{font, pixelHeight, made});
    return made;
}

}  // namespace win32
