// Whole twips per pixel: what the runtimes report, and why it has to be whole.
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms/screen_scale.h"

namespace {

struct Scaling {
    double dotsPerInch;
    int twipsPerPixel;
};

TEST(ScreenScale, WholeTwipsPerPixelRoundsHalvesToEven) {
    const Scaling table[] = {
        {96, 15}, {120, 12}, {144, 10}, {168, 9}, {192, 8},  // 100 % to 200 %
        {576, 2},                                            // 2.5 goes to the even 2
        {110, 13},                                           // 13.09
        {2880, 1},                                           // 0.5 would be 0: never below 1
        {0, 15},  {-96, 15},                                 // no resolution reported
    };
    for (const Scaling& s : table) {
        EXPECT_EQ(forms::wholeTwipsPerPixel(s.dotsPerInch), s.twipsPerPixel) << s.dotsPerInch;
    }
}

// A pixel taken to twips and back lands where it was, and a 10-twip band just before it is
// the one pixel before it: the selection outline stands on both.
TEST(ScreenScale, PixelsSurviveTheWayThroughTwipsFrom100To200Percent) {
    for (const double dpi : {96.0, 120.0, 144.0, 168.0, 192.0}) {
        const int n = forms::wholeTwipsPerPixel(dpi);
        EXPECT_EQ(forms::twipsToPixels(10, n), 1) << dpi;
        for (const int pixel : {-2560, -1, 0, 1, 391, 1279, 1280, 3839}) {
            EXPECT_EQ(forms::twipsToPixels(pixel * n, n), pixel) << dpi << " " << pixel;
            EXPECT_EQ(forms::twipsToPixels(pixel * n - 10, n), pixel - 1) << dpi << " " << pixel;
        }
    }
}

}  // namespace
