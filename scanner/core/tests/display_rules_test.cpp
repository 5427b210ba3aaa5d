// The rules behind what the windows show that need no window: the read-outs
// under the mouse, the names of exported pictures and the stored colours.
#include "test_support.h"

#include <belvane/color.h>
#include <belvane/number_format.h>
#include <belvane/picture_names.h>
#include <belvane/readouts.h>
#include <gtest/gtest.h>

namespace belvane {
namespace {

using test::PrintTo;

struct WaterfallReadoutCase {
    const char* name;
    std::int32_t from;
    std::int32_t till;
    int width;
    // Width and x are in pixels. x may equal the width, which stands for the upper end of the
    // range.
    int x;
    const char* expected;
};

class WaterfallReadouts : public testing::TestWithParam<WaterfallReadoutCase> {
protected:
    // The separator is shared by the whole process. Fixing it keeps the expected texts independent
    // of the locale the tests run under.
    void SetUp() override { SetDecimalSeparator('.'); }
    // Runs after a failed check as well, so a fixed separator never leaks into the tests that
    // follow.
    void TearDown() override { UseLocaleDecimalSeparator(); }
};

// The read-out is from + (till - from) * x / width, shown in MHz with three decimals. Middle: 100
// MHz plus 10 MHz * 382 / 764 gives 105.000 MHz.
TEST_P(WaterfallReadouts, MapThePaintBoxWidthOntoTheRange) {
    const WaterfallReadoutCase& c = GetParam();
    EXPECT_EQ(WaterfallReadout(c.from, c.till, c.width, c.x), c.expected);
}

// FractionalStep lands on 333.3 Hz, which rounds to 0.000 MHz. DescendingRange adds -20 MHz * 100
// / 400 to 108 MHz and gets 103. FullIntegerRange ends at -0.5 Hz: the value rounds to zero but
// keeps its minus sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaterfallReadouts,
    testing::Values(
        WaterfallReadoutCase{"Middle", 100000000, 110000000, 764, 382, "105.000 MHz"},
        WaterfallReadoutCase{"LeftEdgeIsFrom", 88000000, 108000000, 500, 0, "88.000 MHz"},
        WaterfallReadoutCase{"RightEdgeIsTill", 88000000, 108000000, 500, 500, "108.000 MHz"},
        // The step per pixel is no whole number of Hz.
        WaterfallReadoutCase{"FractionalStep", 0, 1000, 3, 1, "0.000 MHz"},
        WaterfallReadoutCase{"ThirdOfAWideRange", 24000000, 1700000000, 3, 1, "582.667 MHz"},
        // A range typed from high to low runs right to left.
        WaterfallReadoutCase{"DescendingRange", 108000000, 88000000, 400, 100, "103.000 MHz"},
        // The difference of the two ends needs more than 32 bits.
        WaterfallReadoutCase{"FullIntegerRange", -2147483647 - 1, 2147483647, 2, 1, "-0.000 MHz"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ChartReadout, GroupsTheFrequencyAndPutsTheLevelOnASecondLine) {
    // Decimals appear only where the value has them, as the whole numbers in the next check show.
    // The line break is a carriage return plus a line feed.
    EXPECT_EQ(ChartReadout(88123456.5, -42.25), "88,123,456.5 Hz\r\n-42.25 dB");
    EXPECT_EQ(ChartReadout(100, 0), "100 Hz\r\n0 dB");
}

// Time and date come in as finished texts in the user's format, which is why the cases vary their
// layout and not a point in time.
struct PictureNameCase {
    const char* name;
    const char* time;
    const char* date;
    const char* expected;
};

class PictureNames : public testing::TestWithParam<PictureNameCase> {};

TEST_P(PictureNames, DropTheTimeColonsAndTheDateSeparator) {
    const PictureNameCase& c = GetParam();
    // The two frequencies are the same for all cases, so only the part after the first underscore
    // differs.
    EXPECT_EQ(PictureBaseName(88000000, 108000000, c.time, c.date), c.expected);
}

// The first character of the date that is no digit is taken as the separator and removed wherever
// it occurs: in "2026-12-14 x" both dashes go, the blank stays. The multi-byte separator has to go
// as a whole, all three bytes. Its literal is split because a hex escape would otherwise swallow
// the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureNames,
    testing::Values(PictureNameCase{"DayMonthYearWithPoints", "14:05:09", "14.12.2026",
                                    "88000000-108000000_140509_14122026.bmp"},
                    PictureNameCase{"MonthDayShortYearWithSlashes", "14:05:09", "12/14/26",
                                    "88000000-108000000_140509_121426.bmp"},
                    PictureNameCase{"YearMonthDayWithDashes", "14:05:09", "2026-12-14",
                                    "88000000-108000000_140509_20261214.bmp"},
                    // Only the separator goes: other characters of the date stay.
                    PictureNameCase{"OnlyTheFirstNonDigitIsTheSeparator", "14:05:09",
                                    "2026-12-14 x", "88000000-108000000_140509_20261214 x.bmp"},
                    // A twelve-hour clock keeps its suffix with the blank.
                    PictureNameCase{"TwelveHourClockKeepsItsSuffix", "02:05:09 PM", "12/14/26",
                                    "88000000-108000000_020509 PM_121426.bmp"},
                    PictureNameCase{"MultiByteSeparator", "14:05:09",
                                    "2026\xe5\xb9\xb4"
                                    "12\xe5\xb9\xb4"
                                    "14",
                                    "88000000-108000000_140509_20261214.bmp"},
                    PictureNameCase{"DateWithoutSeparator", "140509", "20261214",
                                    "88000000-108000000_140509_20261214.bmp"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PictureNames, NegativeFrequenciesKeepTheirSign) {
    // The first minus is the sign of -5, the second joins the two frequencies.
    EXPECT_EQ(PictureBaseName(-5, 7, "1:2", "3.4"), "-5-7_12_34.bmp");
}

struct ColorCase {
    const char* name;
    std::int32_t stored;
    Rgb rgb;
};

class StoredColors : public testing::TestWithParam<ColorCase> {};

TEST_P(StoredColors, HoldRedInTheLowestByte) {
    const ColorCase& c = GetParam();
    // Checked in both directions, so the two conversions must stay exact inverses for values whose
    // top byte is zero.
    EXPECT_EQ(ColorToRgb(c.stored), c.rgb);
    EXPECT_EQ(RgbToColor(c.rgb), c.stored);
}

// Mixed has three different bytes, so any swap of components shows: 0x123456 is red 0x56, green
// 0x34 and blue 0x12.
INSTANTIATE_TEST_SUITE_P(Cases, StoredColors,
                         testing::Values(ColorCase{"Red", kColorRed, {255, 0, 0}},
                                         ColorCase{"Lime", kColorLime, {0, 255, 0}},
                                         ColorCase{"Green", kColorGreen, {0, 128, 0}},
                                         ColorCase{"Blue", kColorBlue, {0, 0, 255}},
                                         ColorCase{"Mixed", 0x123456, {0x56, 0x34, 0x12}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StoredColors, TheTopByteIsNotAComponent) {
    // Only this direction is checked, since an Rgb has no place for the top byte and it could not
    // be restored. -1 has all bits set and therefore reads as white.
    EXPECT_EQ(ColorToRgb(static_cast<std::int32_t>(0xFF123456U)), (Rgb{0x56, 0x34, 0x12}));
    EXPECT_EQ(ColorToRgb(-1), (Rgb{255, 255, 255}));
}

} // namespace
} // namespace belvane
