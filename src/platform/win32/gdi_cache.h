// Brushes and fonts a form's window paints with, made once per colour or font and
// deleted with the form's window.
#pragma once

#include <windows.h>

#include <map>
#include <utility>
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
    // The font at its point size on a screen of dpi dots per inch.
    HFONT font(const forms::Font& font, int dpi);

  private:
    std::map<COLORREF, HBRUSH> brushes_;
    std::vector<std::pair<forms::Font, HFONT>> fonts_;
};

}  // namespace win32
