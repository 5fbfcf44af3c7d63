// The colour of the known pixels at (x, y) from their window's corner: the end-to-end tests of
// both programs and the test of the Windows screen source paint and check this one pattern.
#pragma once

namespace known_pixels {

constexpr unsigned colourAt(int x, int y) {
    const unsigned r = static_cast<unsigned>(x * 5) & 0xFF;
    const unsigned g = static_cast<unsigned>(y * 3) & 0xFF;
    const unsigned b = static_cast<unsigned>((x ^ y) + 64) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

}  // namespace known_pixels
