// Field by field from the file's first byte, as a strict viewer reads it.
#include "fakes/bmp_reader.h"

namespace fakes {

namespace {

// Builds the number from the highest byte down, as the file stores the lowest byte first: 28 00 00
// 00 gives 40. The index is not checked here, so at + bytes must stay within b.
std::uint32_t get(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

std::optional<BmpImage> readBmp(const std::vector<std::uint8_t>& b, std::string* why) {
    auto bad = [&](const char* reason) -> std::optional<BmpImage> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Has to come first: the header reads below reach up to byte 49 through get, which relies on
    // this size.
    if (b.size() < 54) return bad("shorter than the headers");
    if (b[0] != 'B' || b[1] != 'M') return bad("no BM signature");
    if (get(b, 2, 4) != b.size()) return bad("file size field differs from the size");
    if (get(b, 6, 4) != 0) return bad("reserved fields not zero");
    const std::uint32_t offset = get(b, 10, 4);
    if (get(b, 14, 4) != 40) return bad("not a BITMAPINFOHEADER");
    // Read as signed, so a top-down picture, whose height is negative, is turned away by the next
    // test instead of passing as a huge one.
    const auto width = static_cast<std::int32_t>(get(b, 18, 4));
    const auto height = static_cast<std::int32_t>(get(b, 22, 4));
    if (width <= 0 || height <= 0) return bad("not a bottom-up picture with pixels");
    if (get(b, 26, 2) != 1) return bad("planes not 1");
    if (get(b, 28, 2) != 24) return bad("not 24 bits per pixel");
    if (get(b, 30, 4) != 0) return bad("compressed");
    // Each row is padded to a multiple of 4 bytes: width 3 needs 9 bytes and takes (9 + 3) / 4 * 4
    // = 12.
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = get(b, 34, 4);
    // Zero is accepted because an uncompressed file may leave this field empty.
    if (imageSize != 0 && imageSize != row * static_cast<std::size_t>(height)) {
        return bad("image size field wrong");
    }
    if (get(b, 46, 4) != 0) return bad("a palette in a 24-bit file");
    // The pixel loops index b without checks and depend on this sum. An offset above 54 passes as
    // long as the rows still end exactly at the last byte.
    if (offset < 54 || offset + row * static_cast<std::size_t>(height) != b.size()) {
        return bad("pixels do not end the file");
    }
    BmpImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The bottom row is stored first: with height 2, y = 0 reads the second stored row.
        const std::size_t start = offset + static_cast<std::size_t>(height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(x) * 3;
            // The bytes lie blue, green, red, so the third one goes to the top of 0x00RRGGBB.
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>(b[at + 2]) << 16 | b[at + 1] << 8 | b[at];
        }
        for (std::size_t pad = start + static_cast<std::size_t>(width) * 3; pad < start + row;
             ++pad) {
            if (b[pad] != 0) return bad("padding not zero");
        }
    }
    return image;
}

}  // namespace fakes
