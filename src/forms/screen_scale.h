// How many twips one device pixel is worth on a display. Forms are laid out in twips and
// the screen is read in pixels, so the two must convert without a remainder: a whole
// screen of W pixels is W times this many twips, and a pixel position converted to twips
// and back lands on the same pixel.
#pragma once

namespace forms {

// 1440 / dotsPerInch rounded to the nearest whole number, an exact half going to the even
// one (96 → 15, 120 → 12, 144 → 10, 168 → 9, 192 → 8); never below 1. A display that
// reports no resolution counts as 96 dots per inch.
int wholeTwipsPerPixel(double dotsPerInch);

}  // namespace forms
