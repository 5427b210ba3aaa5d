/*
 * Checks how numbers become text, grouped for the chart axes or with three fixed decimals. The
 * decimal separator is state of the whole process, so each test sets it before formatting
 * anything.
 */
#include "test_support.h"

#include <belvane/number_format.h>
#include <gtest/gtest.h>
#include <string>

namespace belvane {
namespace {

using test::PrintTo;

struct GroupedCase {
    const char* name;
    double value;
    const char* text;
};

class Grouped : public testing::TestWithParam<GroupedCase> {};

TEST_P(Grouped, FormatsLikeTheChartAxes) {
    SetDecimalSeparator('.');
    EXPECT_EQ(FormatGrouped(GetParam().value), GetParam().text);
}

// Rounding comes before the sign is decided: -0.0001 becomes zero at three decimals and loses its
// minus.
const GroupedCase kGroupedCases[] = {
    {"WholeHz", 88000000.0, "88,000,000"},
    {"FractionKeepsUpToThreeDecimals", 88123456.5, "88,123,456.5"},
    {"RoundsToThreeDecimals", 1234.56789, "1,234.568"},
    {"TrailingZerosDropped", 0.1, "0.1"},
    {"SmallValues", 999.0, "999"},
    {"NegativeLevel", -42.25, "-42.25"},
    {"NegativeThousands", -1234.5, "-1,234.5"},
    {"RoundsToZeroWithoutSign", -0.0001, "0"},
    {"Zero", 0.0, "0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Grouped, testing::ValuesIn(kGroupedCases),
                         [](const testing::TestParamInfo<GroupedCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(DecimalSeparator, FollowsTheProcessWideSetting) {
    SetDecimalSeparator(',');
    // Unlike FormatGrouped, this keeps all three decimals even when they are zeros.
    EXPECT_EQ(FormatFixed3(105.0), "105,000");
    EXPECT_EQ(FormatGrouped(-42.25), "-42,25");
    SetDecimalSeparator('.');
    EXPECT_EQ(FormatFixed3(105.0), "105.000");
    // The minus stays here, because the rounded value is not zero.
    EXPECT_EQ(FormatFixed3(-0.0005), "-0.001");
    UseLocaleDecimalSeparator();
    // The tests run in the "C" locale.
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(ThousandSeparator(), ',');
}

} // namespace
} // namespace belvane
