// The BMP size arithmetic over every width and height: a size is given only when the exact
// file size fits the format's 32-bit fields, larger ones fail, what is given is what the
// encoder writes, and the engine copies and saves exactly the sizes that fit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "capture/bmp_encoder.h"
#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "capture/picture.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_runtime.h"
#include "fakes/fake_screen.h"
#include "fakes/memory_file_store.h"
#include "fakes/save_now.h"
#include "forms/failure.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

std::int64_t take64(const std::uint8_t*& data, std::size_t& size) {
    std::uint64_t value = 0;
    const std::size_t n = size < 8 ? size : 8;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return static_cast<std::int64_t>(value);
}

class CountingSink : public capture::ByteSink {
  public:
    void write(const void* data, std::size_t size) override {
        if (bytes == 0 && size >= 54) std::memcpy(header, data, 54);
        bytes += size;
    }
    std::uint64_t bytes = 0;
    std::uint8_t header[54] = {};
};

std::uint32_t get32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Sizes near the limits are as likely as small ones: the top bits of each number pick a
// scale.
std::int64_t shaped(std::int64_t raw) {
    switch (static_cast<std::uint64_t>(raw) >> 62) {
        case 0:
            return raw & 0xFFF;
        case 1:
            return std::numeric_limits<std::uint32_t>::max() / 3 - (raw & 0xFFFF);
        case 2:
            return raw & 0xFFFFFFFFll;
        default:
            return raw;
    }
}

// The engine asks the screen for a picture only of a size a file can hold, and one that
// holds no file is refused before any memory is taken for it.
void checkEngine(std::int64_t width, std::int64_t height, bool fits) {
    const auto isInt = [](std::int64_t n) {
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
    };
    if (!isInt(width) || !isInt(height)) return;
    // A picture of gigabytes is not made here; its refusal is what matters.
    if (fits && width * height > 1 << 16) return;
    static fakes::FakeRuntime runtime;
    static fakes::FakeScreen screen;
    static fakes::FakeFrontBuffer frontBuffer;
    static fakes::MemoryFileStore files;
    static capture::D3DCapture d3d(frontBuffer, files);
    static capture::CaptureEngine engine(runtime, screen, d3d, files, [] { return "/shots/"; });
    screen.copies.clear();
    files.files.clear();
    const capture::Picture* picture =
        engine.CaptureScreenRect(3, 5, static_cast<int>(width), static_cast<int>(height));
    check((picture != nullptr) == fits);
    check(screen.copies.size() == (fits ? 1u : 0u));
    bool failed = false;
    try {
        fakes::saveSelectionNow(engine, picture);
    } catch (const forms::Failure&) {
        failed = true;
    }
    check(failed == !fits);
    check(files.files.size() == (fits ? 1u : 0u));
    check(files.temporaries == 0);
    engine.CaptureCount = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int64_t width = shaped(take64(data, size));
    const std::int64_t height = shaped(take64(data, size));

    const unsigned __int128 row =
        width > 0 ? (static_cast<unsigned __int128>(width) * 3 + 3) / 4 * 4 : 0;
    check(capture::bmpRowBytes(width) == row);
    const unsigned __int128 exact =
        height > 0 ? row * static_cast<unsigned __int128>(height) + 54 : 0;
    const bool fits = width > 0 && height > 0 && exact <= std::numeric_limits<std::uint32_t>::max();

    std::uint32_t fileSize = 0;
    bool refused = false;
    try {
        fileSize = capture::bmpFileSize(width, height);
    } catch (const forms::Failure&) {
        refused = true;
    }
    check(refused == !fits);
    checkEngine(width, height, fits);
    if (!fits) return 0;
    check(fileSize == exact);

    // Small enough to encode here: the bytes written are the size, and the header says so.
    if (width * height > 1 << 16) return 0;
    capture::Picture picture(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, 0x102030u * (x ^ y));
    }
    const std::size_t strip = 1 + static_cast<std::size_t>(take64(data, size) & 0xFFFF);
    capture::BmpEncoder encoder(strip);
    CountingSink sink;
    encoder.write(picture, sink);
    check(sink.bytes == fileSize);
    check(sink.header[0] == 'B' && sink.header[1] == 'M');
    check(get32(sink.header + 2) == fileSize);
    check(get32(sink.header + 18) == width && get32(sink.header + 22) == height);
    check(get32(sink.header + 34) == fileSize - 54);
    return 0;
}
