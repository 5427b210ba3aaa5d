/*
 * Checks how a level and a stored colour become one pixel, and how AddWaterfallRow turns a whole
 * sweep into the top row of a WaterfallImage. The colour cases run through one parameterised test.
 * The row tests add a sweep and compare row 0 as read back by TopRow, so they cover scaling and
 * sampling together. The image tests look at single pixels to follow scrolling, the white fill and
 * resizing.
 */
#include "test_support.h"

#include <belvane/waterfall.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

// Packs red into the lowest byte, so Rgb(255, 0, 110) is 0x6E00FF. A component above 255 would
// spill into its neighbour.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16);
}

struct ColorCase {
    const char* name;
    double max;
    double min;
    double level;
    // Same byte order as Rgb: 0x00C8FF has red 255, green 200 and blue 0.
    std::int32_t wfColor;
    std::uint32_t expected;
};

class WaterfallColors : public testing::TestWithParam<ColorCase> {};

TEST_P(WaterfallColors, GivesThePixel) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(WaterfallColor(c.max, c.min, c.level, c.wfColor), c.expected);
}

// Red and green scale with (level - min) / (max - min), while blue is 110 in each case whatever
// wfColor holds. GreenComponentScales: 25 / 100 gives red 63.75, rounded to 64, and green 50.
// HalfRoundsToEven: 30 / 60 of 255 is 127.5, which becomes 128.
const ColorCase kColorCases[] = {
    {"DefaultAtMinimum", -20.0, -80.0, -80.0, 0x0000FF, Rgb(0, 0, 110)},
    {"DefaultAtMaximum", -20.0, -80.0, -20.0, 0x0000FF, Rgb(255, 0, 110)},
    {"HalfRoundsToEven", -20.0, -80.0, -50.0, 0x0000FF, Rgb(128, 0, 110)},
    {"GreenComponentScales", 0.0, -100.0, -75.0, 0x00C8FF, Rgb(64, 50, 110)},
    {"PureBlueGivesOnlyTheFixedBlue", -20.0, -80.0, -20.0, 0xFF0000, Rgb(0, 0, 110)},
    {"EqualMaxAndMinGiveTheFullColour", -70.0, -70.0, -70.0, 0x00FF80, Rgb(128, 255, 110)},
};

INSTANTIATE_TEST_SUITE_P(Cases, WaterfallColors, testing::ValuesIn(kColorCases),
                         [](const testing::TestParamInfo<ColorCase>& caseInfo) {
                             // GoogleTest builds the test name from this, so each case name must
                             // be unique and free of spaces and punctuation.
                             return caseInfo.param.name;
                         });

std::vector<std::uint32_t> TopRow(const WaterfallImage& image) {
    std::vector<std::uint32_t> row;
    for (int x = 0; x < image.width(); ++x) {
        row.push_back(image.pixel(x, 0));
    }
    return row;
}

// The range comes from the sweep itself: -60 lies halfway between -90 and -30, hence red 128.
TEST(WaterfallRow, SpansFromTheSweepsMinimumToItsMaximum) {
    WaterfallImage image(3, 2);
    AddWaterfallRow(image, std::vector<double>{-90.0, -60.0, -30.0}, 0x0000FF);
    EXPECT_EQ(TopRow(image),
              (std::vector<std::uint32_t>{Rgb(0, 0, 110), Rgb(128, 0, 110), Rgb(255, 0, 110)}));
}

// The minimum can't rise above 0 dB, so the range is 0 to 20 and the level 10 gives half red.
// Taken from the sweep alone, the minimum would be 10 and the first pixel would have no red.
TEST(WaterfallRow, LevelsAboveZeroDbKeepZeroAsMinimum) {
    WaterfallImage image(2, 1);
    AddWaterfallRow(image, std::vector<double>{10.0, 20.0}, 0x0000FF);
    EXPECT_EQ(TopRow(image), (std::vector<std::uint32_t>{Rgb(128, 0, 110), Rgb(255, 0, 110)}));
}

// The mirror case: the maximum stays at -120, the range is -140 to -120, and -130 lands in the
// middle.
TEST(WaterfallRow, LevelsBelowMinus120DbKeepMinus120AsMaximum) {
    WaterfallImage image(2, 1);
    AddWaterfallRow(image, std::vector<double>{-140.0, -130.0}, 0x0000FF);
    EXPECT_EQ(TopRow(image), (std::vector<std::uint32_t>{Rgb(0, 0, 110), Rgb(128, 0, 110)}));
}

TEST(WaterfallRow, AllEqualLevelsGiveTheFullColour) {
    WaterfallImage image(2, 1);
    AddWaterfallRow(image, std::vector<double>{-70.0, -70.0, -70.0}, 0x0000FF);
    // min and max both end at -70 dB; the failed division gives the full colour.
    EXPECT_EQ(TopRow(image), (std::vector<std::uint32_t>{Rgb(255, 0, 110), Rgb(255, 0, 110)}));
}

TEST(WaterfallRow, IsStretchedToTheImageWidth) {
    WaterfallImage image(6, 1);
    AddWaterfallRow(image, std::vector<double>{-120.0, -60.0, 0.0}, 0x0000FF);
    const std::uint32_t low = Rgb(0, 0, 110);
    const std::uint32_t mid = Rgb(128, 0, 110);
    const std::uint32_t high = Rgb(255, 0, 110);
    EXPECT_EQ(TopRow(image), (std::vector<std::uint32_t>{low, low, mid, mid, high, high}));
}

// Pixel 0 shows value 0 and pixel 1 shows value 2; the values between are skipped, not averaged.
// Value 1 or 3 would give a red other than 0 or 255.
TEST(WaterfallRow, WideSweepIsSampledPerPixel) {
    WaterfallImage image(2, 1);
    AddWaterfallRow(image, std::vector<double>{-120.0, -110.0, 0.0, -10.0}, 0x0000FF);
    EXPECT_EQ(TopRow(image), (std::vector<std::uint32_t>{Rgb(0, 0, 110), Rgb(255, 0, 110)}));
}

TEST(WaterfallImage, MovesDownOneRowPerSweep) {
    WaterfallImage image(2, 3);
    const std::uint32_t low = Rgb(0, 0, 110);
    const std::uint32_t high = Rgb(255, 0, 110);
    const std::uint32_t white = Rgb(255, 255, 255);
    AddWaterfallRow(image, std::vector<double>{-120.0, 0.0}, 0x0000FF);
    // The second sweep is the first one reversed, so each row can be told apart by its column 0.
    AddWaterfallRow(image, std::vector<double>{0.0, -120.0}, 0x0000FF);
    EXPECT_EQ(image.pixel(0, 0), high);
    EXPECT_EQ(image.pixel(0, 1), low);
    EXPECT_EQ(image.pixel(0, 2), white);
    // A sweep without values still moves the image; row 0 keeps a copy.
    AddWaterfallRow(image, std::vector<double>{}, 0x0000FF);
    EXPECT_EQ(image.pixel(1, 0), low);
    EXPECT_EQ(image.pixel(1, 1), low);
    EXPECT_EQ(image.pixel(1, 2), high);
}

TEST(WaterfallImage, StartsWhiteWithFourByteAlignedRows) {
    const WaterfallImage image;
    EXPECT_EQ(image.width(), 1920);
    EXPECT_EQ(image.height(), 1080);
    const WaterfallImage odd(5, 2);
    // Five pixels of three bytes make 15 bytes, padded to 16.
    EXPECT_EQ(odd.stride(), 16U);
    EXPECT_EQ(odd.pixel(4, 1), Rgb(255, 255, 255));
    EXPECT_EQ(odd.pixel(0, 0), Rgb(255, 255, 255));
}

TEST(WaterfallImage, ResizeKeepsTheTopLeftAndFillsWhite) {
    WaterfallImage image(3, 3);
    // Each pixel stores its own coordinates as colour, so a pixel that ends up in the wrong place
    // shows where it came from.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.setPixel(x, y,
                           Rgb(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 7));
        }
    }
    image.resize(2, 4);
    EXPECT_EQ(image.width(), 2);
    EXPECT_EQ(image.height(), 4);
    EXPECT_EQ(image.pixel(1, 2), Rgb(1, 2, 7));
    EXPECT_EQ(image.pixel(0, 3), Rgb(255, 255, 255));
    // Column 2 was cut off by the narrower size. Widening again must give white there, not the
    // former Rgb(2, 1, 7).
    image.resize(4, 4);
    EXPECT_EQ(image.pixel(1, 0), Rgb(1, 0, 7));
    EXPECT_EQ(image.pixel(3, 0), Rgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 1), Rgb(255, 255, 255));
}

} // namespace
} // namespace belvane
