/*
 * Turns BMP files into Pixels, with the top row first and each pixel as 0xRRGGBB, and builds the
 * exact bytes expected for given Pixels. readBmp checks the header fields before it touches the
 * pixel data and accepts both row orders, while expectedBmp produces a single fixed layout. The
 * two work out the layout separately, so neither takes it from the other.
 */
#include "e2e/bmp_file.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace e2e {
namespace {

// Lowest byte first: 36 00 00 00 in hex gives 54. The top byte is widened to unsigned before the
// shift, because a value from 0x80 up would not fit a signed int. Reading past the end throws, as
// at() checks the range.
std::uint32_t le32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes.at(at) | (bytes.at(at + 1) << 8) | (bytes.at(at + 2) << 16) |
           (static_cast<std::uint32_t>(bytes.at(at + 3)) << 24);
}

std::uint16_t le16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

}  // namespace

Pixels readBmp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    // 54 bytes are the 14 of the file header and the 40 of the info header, so the fixed positions
    // read below all exist.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        throw std::runtime_error(path + " is not a BMP file");
    }
    if (le32(bytes, 2) != bytes.size()) throw std::runtime_error(path + ": wrong file size field");
    const std::uint32_t offset = le32(bytes, 10);
    const auto width = static_cast<std::int32_t>(le32(bytes, 18));
    // The height is signed: a negative one means that the top row comes first in the file.
    const auto height = static_cast<std::int32_t>(le32(bytes, 22));
    if (le16(bytes, 28) != 24 || le32(bytes, 30) != 0 || width <= 0 || height == 0) {
        throw std::runtime_error(path + " is not an uncompressed 24-bit BMP");
    }
    const int rows = std::abs(height);
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) with the
    // low two bits cleared gives 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    // The pixel loop indexes without range checks and relies on this test.
    if (offset + stride * rows > bytes.size()) throw std::runtime_error(path + " is cut short");
    Pixels pixels{width, rows, {}};
    pixels.rgb.resize(static_cast<std::size_t>(width) * rows);
    for (int y = 0; y < rows; ++y) {
        // With a height of 3, row 0 of the picture is file row 2 when the height is positive, and
        // file row 0 when it is negative.
        const int fileRow = height > 0 ? rows - 1 - y : y;
        const std::size_t row = offset + stride * fileRow;
        for (int x = 0; x < width; ++x) {
            const std::size_t p = row + 3 * static_cast<std::size_t>(x);
            pixels.rgb[static_cast<std::size_t>(y) * width + x] =
                (bytes[p + 2] << 16) | (bytes[p + 1] << 8) | bytes[p];
        }
    }
    return pixels;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<unsigned char> expectedBmp(const Pixels& pixels) {
    const std::size_t row = (static_cast<std::size_t>(pixels.width) * 3 + 3) / 4 * 4;
    const std::size_t size = 54 + row * pixels.height;
    // Starting from zeros settles the row padding and the header fields that are not set below,
    // such as compression and resolution.
    std::vector<unsigned char> bytes(size, 0);
    // Writes the low count bytes of value, lowest first.
    const auto put = [&](std::size_t at, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, static_cast<std::uint32_t>(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(pixels.width), 4);
    put(22, static_cast<std::uint32_t>(pixels.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, static_cast<std::uint32_t>(size - 54), 4);
    for (int y = 0; y < pixels.height; ++y) {
        const std::size_t start = 54 + row * static_cast<std::size_t>(pixels.height - 1 - y);
        for (int x = 0; x < pixels.width; ++x) {
            const unsigned rgb = pixels.at(x, y);
            bytes[start + 3 * x] = static_cast<unsigned char>(rgb);
            bytes[start + 3 * x + 1] = static_cast<unsigned char>(rgb >> 8);
            bytes[start + 3 * x + 2] = static_cast<unsigned char>(rgb >> 16);
        }
    }
    return bytes;
}

}  // namespace e2e
