// Reads back the 24-bit BMP files the program writes, checking every header field a viewer
// relies on, so a test can compare pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

struct BmpImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // top row first, 0x00RRGGBB
    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// The image, or nothing with the reason in why when a field is wrong.
std::optional<BmpImage> readBmp(const std::vector<std::uint8_t>& bytes, std::string* why = nullptr);

}  // namespace fakes
