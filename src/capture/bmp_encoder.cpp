// The file is its two headers, then the rows from the bottom up, converted a strip at a time.
#include "capture/bmp_encoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "capture/pixel_convert.h"
#include "forms/failure.h"

namespace capture {

namespace {

// Low byte first whatever the host's order: 0x1234 is stored as 34 12. Bits above the sixteenth
// are dropped, which put32 relies on when it passes its whole value for the lower half.
void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

void putHeader(std::uint8_t* header, int width, int height, std::uint32_t fileSize) {
    // The fields not set below have to be zero: the reserved words, the compression, the
    // resolution and the palette counts.
    std::memset(header, 0, kBmpHeaderSize);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, fileSize);
    put32(header + 10, kBmpHeaderSize);  // offset of the pixels
    put32(header + 14, 40);              // BITMAPINFOHEADER
    put32(header + 18, static_cast<std::uint32_t>(width));
    put32(header + 22, static_cast<std::uint32_t>(height));  // positive: bottom row first
    put16(header + 26, 1);                                   // planes
    put16(header + 28, 24);                                  // bits per pixel
    put32(header + 34, fileSize - kBmpHeaderSize);           // image size; BI_RGB is 0
}

// Row y of the picture as a file row of rowBytes, padding zeroed.
void putRow(const Picture& picture, int y, std::uint8_t* to, std::size_t rowBytes) {
    const auto width = static_cast<std::size_t>(picture.width());
    pixelsToBgr(picture.row(y), to, width);
    // The target may still hold bytes of an earlier picture. A row 2 pixels wide has 6 bytes of
    // colour in 8, so 2 are cleared.
    std::memset(to + width * 3, 0, rowBytes - width * 3);
}

}  // namespace

std::uint64_t bmpRowBytes(std::int64_t width) {
    if (width <= 0) return 0;
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: width 5 gives 15 + 3 =
    // 18, then 16; width 4 stays at 12.
    return (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
}

std::uint32_t bmpFileSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) throw forms::Failure("an empty picture makes no BMP file");
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    // Each factor below 2^32 keeps the product within 64 bits.
    if (width > std::numeric_limits<std::int32_t>::max() ||
        height > std::numeric_limits<std::int32_t>::max()) {
        throw forms::Failure("picture too large for a BMP file");
    }
    const std::uint64_t row = bmpRowBytes(width);
    // Dividing the limit leaves room for the header, so the sum returned below fits 32 bits. row
    // is at least 4 here, because an empty width was refused above.
    if (row > limit || static_cast<std::uint64_t>(height) > (limit - kBmpHeaderSize) / row) {
        throw forms::Failure("picture too large for a BMP file");
    }
    return static_cast<std::uint32_t>(row * static_cast<std::uint64_t>(height) + kBmpHeaderSize);
}

void BmpEncoder::write(const Picture& picture, ByteSink& out) {
    const int width = picture.width();
    const int height = picture.height();
    const std::uint32_t fileSize = bmpFileSize(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(bmpRowBytes(width));

    std::uint8_t header[kBmpHeaderSize];
    putHeader(header, width, height, fileSize);
    out.write(header, sizeof header);

    const std::size_t rowsPerStrip =
        std::clamp<std::size_t>(stripBytes_ / rowBytes, 1, static_cast<std::size_t>(height));
    if (strip_.size() < rowsPerStrip * rowBytes) strip_.resize(rowsPerStrip * rowBytes);

    int y = height;
    while (y > 0) {
        const int rows = static_cast<int>(std::min<std::size_t>(rowsPerStrip, y));
        std::uint8_t* to = strip_.data();
        // y carries over between strips, so the first row written is height - 1 and the last is 0.
        for (int r = 0; r < rows; ++r, to += rowBytes) putRow(picture, --y, to, rowBytes);
        out.write(strip_.data(), static_cast<std::size_t>(rows) * rowBytes);
    }
}

void BmpEncoder::encode(const Picture& picture, std::vector<std::uint8_t>& file,
                        const BytesReady& ready, std::size_t partBytes) {
    const int width = picture.width();
    const int height = picture.height();
    const std::uint32_t fileSize = bmpFileSize(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(bmpRowBytes(width));
    // Sized once before the first report: a reader may already use the leading bytes while later
    // rows are converted, so the buffer must not move.
    file.resize(fileSize);
    putHeader(file.data(), width, height, fileSize);
    const std::size_t rowsPerPart =
        std::clamp<std::size_t>(partBytes / rowBytes, 1, static_cast<std::size_t>(height));
    std::size_t done = kBmpHeaderSize;
    for (int y = height - 1; y >= 0; --y) {
        putRow(picture, y, file.data() + done, rowBytes);
        done += rowBytes;
        const auto rows = static_cast<std::size_t>(height - y);
        // The last row reports whatever is left: 5 rows in parts of 2 are reported after rows 2, 4
        // and 5.
        if (ready && (rows % rowsPerPart == 0 || y == 0)) ready(done);
    }
}

}  // namespace capture
