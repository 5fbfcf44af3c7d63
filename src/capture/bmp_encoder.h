// Windows BMP files of pictures: 24 bits per pixel, bottom row first, rows padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/byte_sink.h"
#include "capture/picture.h"

namespace capture {

inline constexpr std::uint32_t kBmpHeaderSize = 54;  // file header 14 + info header 40

// Told how many leading bytes of a file being encoded are final.
using BytesReady = std::function<void(std::size_t)>;

// Bytes of one pixel row in the file, padding included.
std::uint64_t bmpRowBytes(std::int64_t width);
// The whole file's size; fails (forms::Failure) for an empty size or one whose file sizes
// do not fit the format's 32-bit fields.
std::uint32_t bmpFileSize(std::int64_t width, std::int64_t height);

// Encodes a strip of rows at a time into a buffer it keeps, writing each strip as it is
// done, so a capture of any size passes through a cache-sized buffer.
class BmpEncoder {
  public:
    // A strip of 1 MiB stays in the cache and needs few writes (a 1920x1080 file takes six).
    explicit BmpEncoder(std::size_t stripBytes = 1024 * 1024) : stripBytes_(stripBytes) {}

    // Fails for an empty or too large picture before anything is written, and with the
    // sink's failure.
    void write(const Picture& picture, ByteSink& out);
    // The whole file into file, resized to fit (its memory is kept when large enough). With
    // ready, each part of about partBytes is reported once it is final (the header with the
    // first, the whole file last), so the file can be written while the rest is converted.
    // Fails for an empty or too large picture before anything is reported.
    static void encode(const Picture& picture, std::vector<std::uint8_t>& file,
                       const BytesReady& ready = {}, std::size_t partBytes = 1024 * 1024);

  private:
    std::size_t stripBytes_;
    std::vector<std::uint8_t> strip_;
};

}  // namespace capture
