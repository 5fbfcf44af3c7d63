// The BMP encoder: header fields, row padding, bottom-up order, strips, size limits, and the
// pixel conversion against a plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "capture/bmp_encoder.h"
#include "capture/pixel_convert.h"
#include "fakes/bmp_reader.h"
#include "forms/failure.h"

namespace {

// Collects the encoder's output in one vector and counts the calls, which lets a test check both
// the bytes and the strips they came in.
struct MemorySink : capture::ByteSink {
    void write(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
        ++writes;
    }
    std::vector<std::uint8_t> out;
    int writes = 0;
};

// Fails on the first write, so the encoder meets the failure at the header already.
struct FullDisk : capture::ByteSink {
    void write(const void*, std::size_t) override { throw forms::Failure("disk full"); }
};

// Reads a little-endian field of up to four bytes. It goes from the highest byte down and shifts
// before adding each: 0x36, 0, 0, 0 gives 54.
std::uint32_t field(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// Random pixels from a fixed seed: a failure can be repeated, and two calls with the same size and
// seed give equal pictures.
capture::Picture numbered(int width, int height, std::uint32_t seed = 1) {
    capture::Picture picture(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        // The fourth byte is noise, as a screen read leaves it.
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, static_cast<std::uint32_t>(random()));
    }
    return picture;
}

// A fresh encoder and sink for each call, so results for different strip sizes do not influence
// each other.
std::vector<std::uint8_t> encode(const capture::Picture& picture, std::size_t strip = 1024 * 1024) {
    capture::BmpEncoder encoder(strip);
    MemorySink sink;
    encoder.write(picture, sink);
    return sink.out;
}

TEST(BmpEncoder, HeaderFieldsAndPaddingForWidthsOneToFour) {
    struct Case {
        int width;
        std::uint32_t rowBytes;
    };
    // One encoder for all, after a wide picture, so its reused buffer holds pixels where the
    // padding goes.
    capture::BmpEncoder encoder;
    MemorySink before;
    encoder.write(numbered(64, 3), before);
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}}) {
        SCOPED_TRACE(c.width);
        MemorySink sink;
        encoder.write(numbered(c.width, 3), sink);
        const std::vector<std::uint8_t>& b = sink.out;
        // The headers take 54 bytes and each row is padded to a multiple of four. Width 3 has 9
        // bytes of pixels in a 12-byte row, so its three rows make a file of 54 + 36 = 90 bytes.
        ASSERT_EQ(b.size(), 54u + 3 * c.rowBytes);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(field(b, 2, 4), b.size());
        EXPECT_EQ(field(b, 6, 4), 0u);    // reserved
        EXPECT_EQ(field(b, 10, 4), 54u);  // pixels start
        EXPECT_EQ(field(b, 14, 4), 40u);  // info header size
        EXPECT_EQ(field(b, 18, 4), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(field(b, 22, 4), 3u);   // positive: bottom-up
        EXPECT_EQ(field(b, 26, 2), 1u);   // planes
        EXPECT_EQ(field(b, 28, 2), 24u);  // bits per pixel
        EXPECT_EQ(field(b, 30, 4), 0u);   // BI_RGB
        EXPECT_EQ(field(b, 34, 4), 3 * c.rowBytes);
        EXPECT_EQ(field(b, 46, 4), 0u);  // no palette
        for (std::uint32_t row = 0; row < 3; ++row) {
            // Runs over the padding only: three zero bytes for width 3, none for width 4, whose 12
            // bytes already fill the row.
            for (std::uint32_t pad = c.width * 3u; pad < c.rowBytes; ++pad) {
                EXPECT_EQ(b[54 + row * c.rowBytes + pad], 0) << "row " << row;
            }
        }
    }
}

TEST(BmpEncoder, BottomRowComesFirstInBlueGreenRedOrder) {
    capture::Picture picture(2, 2);
    picture.setPixel(0, 0, 0xFF112233);
    picture.setPixel(1, 0, 0x00445566);
    picture.setPixel(0, 1, 0x00778899);
    picture.setPixel(1, 1, 0xAAAABBCC);
    const std::vector<std::uint8_t> b = encode(picture);
    const std::vector<std::uint8_t> pixels(b.begin() + 54, b.end());
    // Row y = 1 leads. Its first pixel 0x00778899 is stored as 99 88 77, lowest byte first, and
    // the fourth byte is dropped whatever it holds, as 0xAAAABBCC shows. Two zero bytes pad the 6
    // bytes of each row to 8.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0, 0, 0x33,
                                                 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0}));
}

TEST(BmpEncoder, StripsOfAnySizeGiveTheSameFile) {
    const capture::Picture picture = numbered(37, 29, 7);
    // The strip holds the whole picture of 29 rows of 112 bytes. This file is checked pixel by
    // pixel through the reader first, so that the comparisons below rest on a correct one.
    const std::vector<std::uint8_t> whole = encode(picture, 1 << 20);
    std::string why;
    const auto image = fakes::readBmp(whole, &why);
    ASSERT_TRUE(image) << why;
    for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 37; ++x) {
            // The file has no fourth byte, so the noise in the picture's top byte is masked away
            // before comparing.
            ASSERT_EQ(image->pixel(x, y), picture.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
    // A row takes 37 * 3 = 111 bytes, padded to 112. A strip of 1 byte is less than a row and must
    // still move a row at a time; 112 fits exactly one, 113 leaves a byte over and 1000 holds 8
    // rows.
    for (std::size_t strip :
         {std::size_t{1}, std::size_t{112}, std::size_t{113}, std::size_t{1000}}) {
        EXPECT_EQ(encode(picture, strip), whole) << "strip " << strip;
    }
}

TEST(BmpEncoder, WritesAStripAtATimeAndReusesItsBuffer) {
    capture::BmpEncoder encoder(1000);  // 8 rows of 120 bytes
    // The second run uses the same encoder and must write in the same pieces, so nothing of the
    // first picture may be left waiting in the buffer.
    for (int run = 0; run < 2; ++run) {
        MemorySink sink;
        encoder.write(numbered(40, 20), sink);
        EXPECT_EQ(sink.writes, 1 + 3);  // header, then 8 + 8 + 4 rows
    }
}

// The parts a file is reported in as it is encoded for the writer: whole rows, rising, the
// header with the first, the whole file last, and the same bytes as in one go.
TEST(BmpEncoder, WholeFilesAreReportedInPartsOfWholeRows) {
    const capture::Picture picture = numbered(37, 29, 3);
    std::vector<std::uint8_t> whole;
    capture::BmpEncoder::encode(picture, whole);
    const std::size_t rowBytes = 112;
    struct Case {
        std::size_t partBytes;
        std::size_t parts;
    };
    // A part smaller than a row still covers one, hence 29 reports for 1, 111 and 112 bytes. With
    // 1000 bytes a part has 8 rows, so the 29 rows go as 8 + 8 + 8 + 5, the first report being 54
    // + 896 = 950.
    for (const Case c : {Case{1, 29}, Case{111, 29}, Case{112, 29}, Case{1000, 4},
                         Case{112 * 29, 1}, Case{1 << 20, 1}}) {
        SCOPED_TRACE(c.partBytes);
        std::vector<std::uint8_t> file;
        std::vector<std::size_t> reports;
        capture::BmpEncoder::encode(
            picture, file,
            [&](std::size_t ready) {
                // What is reported is final already when it is reported.
                ASSERT_LE(ready, file.size());
                // The length check before this keeps the comparison inside the vector. An ASSERT
                // in a lambda leaves only the lambda, so the encoding itself goes on after a
                // failure.
                EXPECT_TRUE(std::equal(file.begin(), file.begin() + ready, whole.begin()));
                reports.push_back(ready);
            },
            c.partBytes);
        EXPECT_EQ(file, whole);
        ASSERT_EQ(reports.size(), c.parts);
        EXPECT_EQ(reports.back(), whole.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            // The 54 header bytes are taken off before the test for whole rows, because they are
            // counted in the first report and so in all later ones.
            EXPECT_EQ((reports[i] - 54) % rowBytes, 0u) << i;
            if (i > 0) {
                EXPECT_GT(reports[i], reports[i - 1]);
            }
        }
    }
    std::vector<std::uint8_t> file;
    int reports = 0;
    // A picture without columns must be refused before the callback runs, since a reader of the
    // parts could not take back bytes it was already given.
    EXPECT_THROW(capture::BmpEncoder::encode(capture::Picture(0, 3), file,
                                             [&](std::size_t) { ++reports; }),
                 forms::Failure);
    EXPECT_EQ(reports, 0);
}

TEST(BmpEncoder, RefusesEmptyPicturesAndPassesSinkFailuresOn) {
    MemorySink sink;
    capture::BmpEncoder encoder;
    // Both pictures are refused before the header goes out: the sink must still be empty after the
    // two failures, not hold a file cut short.
    EXPECT_THROW(encoder.write(capture::Picture(), sink), forms::Failure);
    EXPECT_THROW(encoder.write(capture::Picture(0, 5), sink), forms::Failure);
    EXPECT_TRUE(sink.out.empty());
    FullDisk full;
    EXPECT_THROW(encoder.write(numbered(3, 3), full), forms::Failure);
}

TEST(BmpSize, FileSizeWithinTheFormatsLimits) {
    constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int64_t width, height;
        std::uint64_t size;  // 0: refused
    };
    // The size must fit the header's 32-bit field, at most 4294967295. Width 1431655746 has
    // 4294967238 bytes of pixels, padded to 4294967240, and with 54 more just fits; one pixel more
    // gives 4294967298. For 65536 x 65536 the pixel bytes are three times 2^32, which 32-bit
    // arithmetic would turn into 0.
    const Case cases[] = {
        {1, 1, 58},
        {1920, 1080, 54 + 5760ull * 1080},
        {1, 1073741810, 54 + 4ull * 1073741810},  // largest one-pixel-wide file
        {1, 1073741811, 0},                       // one row more passes 4 GiB
        {1431655746, 1, 4294967294},              // widest row that fits
        {1431655747, 1, 0},
        {65536, 65536, 0},  // a product that wraps 32 bits
        {int32Max, int32Max, 0},
        {int32Max + 1, 1, 0},
        {0, 10, 0},
        {10, 0, 0},
        {-1, 10, 0},
        {10, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Zero can mark a refusal because the smallest real file, one pixel, has 58 bytes.
        if (c.size == 0) {
            EXPECT_THROW(capture::bmpFileSize(c.width, c.height), forms::Failure);
        } else {
            EXPECT_EQ(capture::bmpFileSize(c.width, c.height), c.size);
        }
    }
}

TEST(BmpSize, PictureRefusesASizeItCannotAddress) {
    capture::Picture picture;
    constexpr int huge = std::numeric_limits<int>::max();
    picture.resize(2, 2);
    // A refused resize leaves the picture as it was, which the width of 2 shows. The check has to
    // come before the multiplication by four bytes, whose result no longer fits 64-bit arithmetic
    // reliably.
    EXPECT_THROW(picture.resize(huge, huge), forms::Failure);  // 2^62 pixels, 2^64 bytes
    EXPECT_EQ(picture.width(), 2);
    // No columns means no pixels, so the huge height needs no memory and is accepted.
    EXPECT_NO_THROW(picture.resize(0, huge));
    EXPECT_TRUE(picture.empty());
}

TEST(PixelConversion, EveryLengthMatchesThePlainLoop) {
    std::mt19937 random(3);
    std::vector<std::uint32_t> in(300);
    for (auto& p : in) p = static_cast<std::uint32_t>(random());
    // Taking each length from 0 to 300 covers the remainders that a loop working in blocks has to
    // finish separately, and the empty call as well.
    for (std::size_t count = 0; count <= in.size(); ++count) {
        // All three buffers start alike with one byte more than needed. The conversions must leave
        // that last 0xEE alone.
        std::vector<std::uint8_t> expected(count * 3 + 1, 0xEE), fast = expected,
                                                                 portable = expected;
        for (std::size_t i = 0; i < count; ++i) {
            // The plain reference: the lowest byte goes first, and the top byte of the pixel is
            // not stored.
            expected[3 * i] = static_cast<std::uint8_t>(in[i]);
            expected[3 * i + 1] = static_cast<std::uint8_t>(in[i] >> 8);
            expected[3 * i + 2] = static_cast<std::uint8_t>(in[i] >> 16);
        }
        capture::pixelsToBgr(in.data(), fast.data(), count);
        capture::pixelsToBgrPortable(in.data(), portable.data(), count);
        ASSERT_EQ(fast, expected) << count;  // the last byte shows nothing was written past
        ASSERT_EQ(portable, expected) << count;
    }
}

}  // namespace
