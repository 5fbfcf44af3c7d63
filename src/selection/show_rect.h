// The red frame around the selected rectangle: four edge windows lying just outside its sides,
// created once and then only moved, shown and hidden.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/screen_source.h"
#include "forms/runtime.h"
#include "selection/fm_line.h"

namespace selection {

class clsShowRect {
  public:
    enum Edge { Left = 0, Top = 1, Right = 2, Bottom = 3 };
    // Thickness of each edge, in twips.
    static constexpr std::int32_t EdgeTwips = 10;

    clsShowRect(forms::Runtime& runtime, capture::ScreenSource& screen);
    ~clsShowRect();
    clsShowRect(const clsShowRect&) = delete;
    clsShowRect& operator=(const clsShowRect&) = delete;

    // The edge windows' handles, each between two NULs: NUL h0 NUL h1 NUL h2 NUL h3 NUL.
    const std::string& FmLinesHwnds() const { return fmLinesHwnds_; }
    void setFmLinesHwnds(std::string hwnds) { fmLinesHwnds_ = std::move(hwnds); }

    // Outlines a whole window, unless it is one of the outline's own.
    void ShowWindowRect(forms::NativeHandle hwnd);
    // The rectangle in screen pixels (UsePixel) or twips. Fails on 32-bit overflow.
    void ShowRect(std::int32_t lLeft, std::int32_t lTop, std::int32_t lWidth, std::int32_t lHeight,
                  bool UsePixel);
    void Hide();

    const FmLine& edge(int index) const { return *FmLines[index]; }
    std::int32_t TwipsX() const { return twipsX_; }
    std::int32_t TwipsY() const { return twipsY_; }

  private:
    forms::Runtime& runtime_;
    capture::ScreenSource& screen_;
    std::string fmLinesHwnds_;
    std::array<std::unique_ptr<FmLine>, 4> FmLines;
    std::int32_t twipsX_ = 0;
    std::int32_t twipsY_ = 0;
};

// A handle as the outline lists it: a 32-bit signed decimal number.
std::string handleText(forms::NativeHandle handle);

}  // namespace selection
