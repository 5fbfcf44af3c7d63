// An owned block of screen pixels, top row first, each pixel 0x00RRGGBB (B, G, R, X in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

class Picture {
public:
    Picture() = default;
    Picture(int width, int height) { resize(width, height); }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Keeps the allocation when it is large enough, so a picture can be reused.
    void resize(int width, int height) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    }

    std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * width_;
    }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, std::uint32_t rgb) { row(y)[x] = rgb; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace capture
