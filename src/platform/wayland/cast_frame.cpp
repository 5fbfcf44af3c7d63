/*
 * Checks one screen-cast buffer and returns a view of its visible pixels without copying them. The
 * chunk is checked against the mapping and the rows against the chunk before the crop is applied
 * and the first pixel's address computed. The view points into the buffer, so it holds only while
 * that memory stays mapped.
 */
#include "platform/wayland/cast_frame.h"

#include <algorithm>

#include "forms/failure.h"

namespace wayland {

std::optional<FrameView> castFrameView(const CastBuffer& buffer, int width, int height,
                                       std::uint32_t shmFormat,
                                       const std::optional<CastCrop>& crop) {
    if (buffer.data == nullptr || buffer.size == 0 || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // Compares by subtraction because offset + size could wrap around; the first test keeps the
    // difference from wrapping too.
    if (buffer.offset > buffer.mapped || buffer.size > buffer.mapped - buffer.offset) {
        throw forms::Failure("the screen cast's frame lies outside its buffer");
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // The last row needs only its pixels, not a full stride: 100 by 10 pixels at stride 512 need
    // 512 * 9 + 400 = 5008 bytes.
    if (buffer.stride <= 0 || static_cast<std::size_t>(buffer.stride) < rowBytes ||
        static_cast<std::size_t>(buffer.stride) * (height - 1) + rowBytes > buffer.size) {
        throw forms::Failure("the screen cast's frame is shorter than its size says");
    }
    int left = 0;
    int top = 0;
    int right = width;
    int bottom = height;
    // A crop region of no size, or one outside the frame, leaves the frame whole.
    if (crop && crop->width > 0 && crop->height > 0) {
        // Clips the crop to the frame, adding in 64 bits since x + width can overflow an int: x =
        // -10 with width 100 leaves columns 0 to 89.
        const int cropLeft = std::max(0, crop->x);
        const int cropTop = std::max(0, crop->y);
        const int cropRight =
            static_cast<int>(std::min<std::int64_t>(width, std::int64_t{crop->x} + crop->width));
        const int cropBottom = static_cast<int>(
            std::min<std::int64_t>(height, std::int64_t{crop->y} + crop->height));
        if (cropLeft < cropRight && cropTop < cropBottom) {
            left = cropLeft;
            top = cropTop;
            right = cropRight;
            bottom = cropBottom;
        }
    }
    const std::uint8_t* first = buffer.data + buffer.offset +
                                static_cast<std::size_t>(top) * buffer.stride +
                                static_cast<std::size_t>(left) * 4;
    // The stride stays that of the whole frame, so it still leads from row to row in a cropped
    // view.
    return FrameView{first, right - left, bottom - top, buffer.stride, shmFormat, false};
}

}  // namespace wayland
