#include "forms/screen_scale.h"

#include <cmath>

namespace forms {

int wholeTwipsPerPixel(double dotsPerInch) {
    if (!(dotsPerInch > 0) || !std::isfinite(dotsPerInch)) dotsPerInch = 96;
    const double exact = 1440.0 / dotsPerInch;
    // nearbyint rounds halves to even in the default rounding mode.
    const double whole = std::nearbyint(exact);
    return whole < 1 ? 1 : static_cast<int>(whole);
}

}  // namespace forms
