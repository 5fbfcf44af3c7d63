// Brushes and fonts a form's window paints with, made once per colour or font and
// deleted with the form's window.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "forms/types.h"

namespace win32 {

// The COLORREF of a stored colour; system colours are looked up now.
COLORREF colorRef(forms::Color color);

class GdiCache {
  public:
    GdiCache() = default;
    ~GdiCache();
    GdiCache(const GdiCache&) = delete;
    GdiCache& operator=(const GdiCache&) = delete;

    HBRUSH brush(COLORREF color);
    // The font's face and style with its em pixelHeight pixels high.
    HFONT font(const forms::Font& font, int pixelHeight);

  private:
    struct MadeFont {
        forms::Font font;
        int pixelHeight;
        HFONT handle;
    };
    std::map<COLORREF, HBRUSH> brushes_;
    std::vector<MadeFont> fonts_;
};

}  // namespace win32
