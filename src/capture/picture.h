// An owned block of screen pixels, top row first, each pixel 0x00RRGGBB (B, G, R, X in memory;
// the fourth byte is not part of the colour).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/failure.h"

namespace capture {

// Memory a picture's pixels can live in instead of its own vector, so a screen source can
// have the display server write them in place (a shared-memory segment).
class PixelStore {
  public:
    virtual ~PixelStore() = default;
    virtual std::uint32_t* data() = 0;
    virtual std::size_t capacity() const = 0;  // in pixels
};

class Picture {
  public:
    Picture() = default;
    Picture(int width, int height) { resize(width, height); }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Keeps the allocation when it is large enough, so a picture can be reused. The pixels'
    // values are unspecified afterwards. Fails when the size cannot be addressed.
    void resize(int width, int height) {
        const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
        const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
        if (h != 0 && w > kMaxPixels / h) throw forms::Failure("picture too large");
        const std::size_t count = w * h;
        if (store_ && store_->capacity() >= count) {
            data_ = store_->data();
        } else {
            store_.reset();
            if (pixels_.size() < count) pixels_.resize(count);
            data_ = pixels_.data();
        }
        width_ = static_cast<int>(w);
        height_ = static_cast<int>(h);
    }

    // Moves the pixels into store (unspecified values) and gives up the picture's own vector.
    void setStore(std::unique_ptr<PixelStore> store) {
        store_ = std::move(store);
        std::vector<std::uint32_t>().swap(pixels_);
        data_ = nullptr;
        resize(width_, height_);
    }
    PixelStore* store() const { return store_.get(); }

    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::uint32_t* row(int y) { return data_ + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* row(int y) const { return data_ + static_cast<std::size_t>(y) * width_; }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, std::uint32_t rgb) { row(y)[x] = rgb; }

  private:
    static constexpr std::size_t kMaxPixels = static_cast<std::size_t>(PTRDIFF_MAX) / 4;

    int width_ = 0;
    int height_ = 0;
    std::uint32_t* data_ = nullptr;
    std::vector<std::uint32_t> pixels_;
    std::unique_ptr<PixelStore> store_;
};

}  // namespace capture
