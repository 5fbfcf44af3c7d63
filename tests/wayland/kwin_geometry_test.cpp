// KWin's window reports read into rectangles, placed in desktop pixels; KWin's raw pictures
// decoded, and the malformed ones refused.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "forms/failure.h"
#include "platform/wayland/kwin_screenshot.h"
#include "platform/wayland/kwin_windows.h"

namespace wayland {
namespace {

// Checks three conversions on fixed input, with no compositor running: report text into window
// rectangles, logical rectangles into desktop pixels, and raw bytes into a picture. The report
// tests share this id, which parsing must hand back unchanged. The picture tests share bytesOf,
// which lays out an image's rows as a sender with its own stride would, so decoding has to follow
// the announced stride.
const char* const Uuid = "{7a04f6a0-86d7-44a2-b2f1-d8f83c6daf2c}";

TEST(KWinReport, AWindowGivesItsFrameAndItsSurface) {
    // The report gives x, y, width and height for the frame, then the same four for the surface,
    // then the id. The rectangles hold edges instead of sizes: 320 + 640 = 960 is the right edge,
    // and 101 + 517 = 138 + 480 = 618 is the bottom of both. The 37 rows between 101 and 138
    // belong to the frame alone.
    const auto window = parseKWinReport(std::string("320 101 640 517 320 138 640 480 ") + Uuid);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->id, Uuid);
    EXPECT_EQ(window->outer, (capture::WindowRect{320, 101, 960, 618}));
    EXPECT_EQ(window->content, (capture::WindowRect{320, 138, 960, 618}));
}

TEST(KWinReport, NoWindowOrAnythingMalformedGivesNone) {
    // After the word for no window and the empty text come seven numbers, eight without an id, a
    // zero width, a negative height, and text after a valid id.
    for (const std::string& report : {
             std::string("none"),
             std::string(""),
             std::string("320 101 640 517 320 138 640"),
             std::string("320 101 640 517 320 138 640 480"),
             std::string("320 101 0 517 320 138 640 480 ") + Uuid,
             std::string("320 101 640 517 320 138 640 -4 ") + Uuid,
             std::string("320 101 640 517 320 138 640 480 ") + Uuid + " more",
             // An id goes back into a later script's text: only a UUID's characters pass.
             std::string("320 101 640 517 320 138 640 480 \");evil();(\""),
         }) {
        EXPECT_FALSE(parseKWinReport(report)) << report;
    }
}

struct PlaceCase {
    const char* name;
    std::vector<LogicalOutput> places;
    capture::WindowRect logical;
    capture::WindowRect pixels;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// failures, not its raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class KWinPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(KWinPlaces, WindowRectanglesComeInDesktopPixels) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(toDesktopPixels(c.logical, c.places, desktopRects(c.places)), c.pixels);
}

// An offset within an output is scaled, then added to that output's pixel origin. B is 400 units
// wide and 800 pixels, so scale 2: x 1300 lies 20 units in and becomes 1280 + 40 = 1320, and 1400
// becomes 1280 + 240 = 1520. With no outputs the rectangle passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Layouts, KWinPlaces,
                         ::testing::Values(PlaceCase{"one output at scale 1",
                                                     {{"A", 0, 0, 1280, 720, 1280, 720}},
                                                     {320, 101, 960, 618},
                                                     {320, 101, 960, 618}},
                                           PlaceCase{"scale 2",
                                                     {{"A", 0, 0, 640, 360, 1280, 720}},
                                                     {100, 50, 300, 250},
                                                     {200, 100, 600, 500}},
                                           PlaceCase{"on the second output",
                                                     {{"A", 0, 0, 1280, 720, 1280, 720},
                                                      {"B", 1280, 0, 400, 300, 800, 600}},
                                                     {1300, 10, 1400, 110},
                                                     {1320, 20, 1520, 220}},
                                           PlaceCase{
                                               "no outputs known", {}, {5, 6, 7, 8}, {5, 6, 7, 8}}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "scale 2" becomes "scale_2". Names must still differ after the
                             // replacement.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Takes 32-bit images only, and the stride must be at least width * 4 or the last row's copy would
// run past the buffer. Bytes beyond the pixels keep the filler 0x55, which shows up as a wrong
// colour if a reader takes padding for pixels.
std::vector<std::uint8_t> bytesOf(const QImage& image, int stride) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * image.height(), 0x55);
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * stride, image.constScanLine(y),
                    static_cast<std::size_t>(image.width()) * 4);
    }
    return bytes;
}

TEST(KWinRawPicture, MalformedPicturesAreRefusedNeverPassedOff) {
    QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(1, 2, 3));
    // Four pixels of 4 bytes fill the 16-byte stride exactly, so three rows make 48 bytes. A
    // stride of 12 cannot hold such a row, and 40 bytes fall 8 short.
    const std::vector<std::uint8_t> bytes = bytesOf(image, 16);
    capture::Picture picture;
    struct Bad {
        const char* what;
        RawPictureHeader header;
        std::size_t size;
    };
    for (const Bad& bad : {
             Bad{"16-bit pixels", {QImage::Format_RGB16, 4, 3, 16}, bytes.size()},
             Bad{"rows shorter than the width", {QImage::Format_ARGB32, 4, 3, 12}, bytes.size()},
             Bad{"no width", {QImage::Format_ARGB32, 0, 3, 16}, bytes.size()},
             Bad{"fewer bytes than announced", {QImage::Format_ARGB32, 4, 3, 16}, 40},
         }) {
        // The size may not exceed the 48 bytes there are, since the range would then end past the
        // vector.
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + bad.size);
        EXPECT_THROW(decodeRawPicture(bad.header, cut, picture), forms::Failure) << bad.what;
    }
}

TEST(KWinRawPicture, EachByteOrderGivesTheSameColours) {
    QImage source(3, 2, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 255, 0));
    source.setPixel(2, 0, qRgb(0, 0, 255));
    source.setPixel(0, 1, qRgb(1, 2, 3));
    source.setPixel(1, 1, qRgb(250, 128, 7));
    source.setPixel(2, 1, qRgb(255, 255, 255));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                        QImage::Format_RGBX8888, QImage::Format_RGBA8888}) {
        const QImage converted = source.convertToFormat(format);
        capture::Picture picture;
        // Three pixels take 12 of the 20 bytes in a row, so the second row starts at byte 20; a
        // decoder that assumed packed rows would read filler from byte 12.
        decodeRawPicture({static_cast<std::uint32_t>(format), 3, 2, 20}, bytesOf(converted, 20),
                         picture);
        ASSERT_EQ(picture.width(), 3);
        ASSERT_EQ(picture.height(), 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // QImage reports opaque pixels with alpha 0xFF, while the decoded row holds zero
                // there, so alpha is masked off before comparing: qRgb(250, 128, 7) is expected as
                // 0x00FA8007.
                EXPECT_EQ(picture.row(y)[x], source.pixel(x, y) & 0x00FFFFFFu)
                    << "format " << format << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace wayland
