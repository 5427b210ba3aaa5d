/*
 * Tests the path from a sweep's levels to the list of monitored frequencies. FindPeaks takes
 * levels and a frequency range, fills in the bin frequencies and peak flags, and adds each peak,
 * rounded as RoundToStep does, to a MonitorList. Tables fix the edge cases of the peak and
 * rounding rules, while random runs compare the results with plain models: ModelPeaks for the
 * flags and a std::set for the list. Step texts use the process-wide decimal separator, so tests
 * that read them set it first.
 */
#include "models.h"
#include "test_support.h"

#include <algorithm>
#include <belvane/error.h>
#include <belvane/number_format.h>
#include <belvane/peaks.h>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

// SizeArrays takes the highest index and not the count, so 21 levels pass 20. Assigning the levels
// afterwards keeps that size.
SweepArrays ArraysWith(const std::vector<double>& levels) {
    SweepArrays arrays;
    SizeArrays(arrays, static_cast<int>(levels.size()) - 1);
    arrays.Levels = levels;
    return arrays;
}

// Turns the flags into bin numbers in ascending order, the same form as ModelPeaks returns, so the
// two compare directly.
std::vector<int> MarkedBins(const SweepArrays& arrays) {
    std::vector<int> bins;
    for (std::size_t i = 0; i < arrays.PeakFlags.size(); ++i) {
        if (arrays.PeakFlags[i] != 0) {
            bins.push_back(static_cast<int>(i));
        }
    }
    return bins;
}

// Neighbours spread from -60 to -52 dB around bin 10 of 21.
std::vector<double> SpreadCase() {
    // Bin 10 looks at bins 5 to 15, where the others run from -60 to -52: a spread of 8 dB, above
    // the 5 dB needed. Bins 5, 8 and 13 are not peaks, since the higher bin 10 lies within five
    // bins of each.
    std::vector<double> levels(21, -60.0);
    levels[5] = -52.0;
    levels[8] = -56.0;
    levels[10] = -40.0;
    levels[13] = -55.0;
    return levels;
}

struct PeakCase {
    const char* name;
    std::vector<double> levels;
    std::vector<int> marked;
};

class PeakMarking : public testing::TestWithParam<PeakCase> {};

TEST_P(PeakMarking, MarksTheExpectedBins) {
    SweepArrays arrays = ArraysWith(GetParam().levels);
    MonitorList monitor;
    // The range grows with the number of bins, so that the step is 1000 Hz in every case. The
    // cases need at least two levels, or the step would be a division by zero.
    FindPeaks(arrays, 100000000, 100000000 + 1000 * arrays.HighIndex, "1k", monitor);
    EXPECT_EQ(MarkedBins(arrays), GetParam().marked);
}

// Takes the levels by value, so nested calls build a case from a fresh copy and leave the base
// untouched.
std::vector<double> WithChange(std::vector<double> levels, std::size_t bin, double level) {
    levels[bin] = level;
    return levels;
}

// Most cases sit just on one side of a limit. With neighbours from -60 to -55 the spread is
// exactly 5 dB and counts; at -55.0000001 it falls short. Of two equal levels within five bins the
// right one wins: with -40 at bins 7 and 10 bin 10 is marked, with -40 at bins 10 and 13 it is bin
// 13. In the case of the last bin, bin 8 does not see bin 11 at -10, but bin 11 sees bins 6 to 10
// and is a peak itself.
const PeakCase kPeakCases[] = {
    {"FlatLevels", std::vector<double>(30, -70.0), {}},
    {"SpikeOnFlatFloorHasNoSpread", WithChange(std::vector<double>(21, -80.0), 10, -40.0), {}},
    {"SpreadOfEightDb", SpreadCase(), {10}},
    {"SpreadJustBelowFiveDb",
     WithChange(WithChange(std::vector<double>(21, -60.0), 5, -55.0000001), 10, -40.0),
     {}},
    {"SpreadOfExactlyFiveDb",
     WithChange(WithChange(std::vector<double>(21, -60.0), 5, -55.0), 10, -40.0),
     {10}},
    {"HigherNeighbourBySmallestAmount",
     WithChange(SpreadCase(), 12, std::nextafter(-40.0, 0.0)),
     {12}},
    {"EqualNeighbourToTheLeft", WithChange(SpreadCase(), 7, -40.0), {10}},
    {"EqualNeighbourToTheRight", WithChange(SpreadCase(), 13, -40.0), {13}},
    // The last bin never serves as a neighbour, even when it is higher.
    {"LastBinIsNoNeighbour",
     WithChange(WithChange(WithChange(std::vector<double>(12, -60.0), 8, -50.0), 6, -54.0), 11,
                -10.0),
     {8, 11}},
    {"FirstBinCanBeAPeak",
     WithChange(WithChange(std::vector<double>(12, -60.0), 0, -30.0), 3, -50.0),
     {0}},
    // The neighbours' maximum starts at -127 dB and their minimum at 127 dB,
    // so a flat floor beyond either bound counts as spread; the last two bins
    // have only equal neighbours to their left there.
    {"FloorBelowMinus127", WithChange(std::vector<double>(21, -140.0), 10, -130.0), {10, 19, 20}},
    {"FloorAbove127", WithChange(std::vector<double>(21, 140.0), 10, 141.0), {10, 19, 20}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PeakMarking, testing::ValuesIn(kPeakCases),
                         [](const testing::TestParamInfo<PeakCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(FindPeaks, MatchesThePlainRuleOnRandomSweeps) {
    // The fixed seed repeats the same sweeps on each run, so a reported sweep number can be found
    // again.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> size(1, 40);
    // Levels in whole dB, so that equal neighbours are common; also in narrow
    // bands just beyond the -127 dB and 127 dB starts of the neighbours'
    // maximum and minimum, where those starts decide the spread.
    for (const auto& [low, high] : {std::pair{-80, -60}, {-134, -128}, {128, 134}}) {
        std::uniform_int_distribution<int> level(low, high);
        for (int sweep = 0; sweep < 300; ++sweep) {
            // One is added to give 2 to 41 levels, because a single level makes FindPeaks fail at
            // the step division. Short sweeps matter: their windows are cut off at both ends.
            std::vector<double> levels(static_cast<std::size_t>(size(random)) + 1);
            for (double& l : levels) {
                l = level(random);
            }
            SweepArrays arrays = ArraysWith(levels);
            MonitorList monitor;
            FindPeaks(arrays, 0, 1000000, "1k", monitor);
            // Stops at the first mismatch, as one wrong rule would otherwise be reported for
            // hundreds of sweeps.
            ASSERT_EQ(MarkedBins(arrays), test::ModelPeaks(levels))
                << "levels " << low << ".." << high << ", sweep " << sweep;
        }
    }
}

TEST(FindPeaks, FillsFrequenciesStatusAndMonitorList) {
    SetDecimalSeparator('.');
    SweepArrays arrays = ArraysWith(SpreadCase());
    MonitorList monitor;
    // 20 bins over 88.000 .. 88.020 MHz: step 1000 Hz; bin 10 is 88.010 MHz.
    const PeakStatus status = FindPeaks(arrays, 88000000, 88020000, "10k", monitor);
    // The step is the range divided by the highest index, 20000 / 20, and the bin count shown is
    // that index, not the 21 levels.
    EXPECT_EQ(status.step, "Step: 1000.000 Hz");
    EXPECT_EQ(status.bins, "FFT bins: 20");
    EXPECT_EQ(arrays.BinFrequencies.front(), 88000000.0);
    EXPECT_EQ(arrays.BinFrequencies[10], 88010000.0);
    EXPECT_EQ(arrays.BinFrequencies.back(), 88020000.0);
    // The 10k step leaves 88010000 as it is, being a multiple of 10000 already.
    EXPECT_EQ(monitor.entries(), (std::vector<std::string>{"88010000"}));
}

// A HackRF's range above 2^31 Hz lists its peaks in whole Hz.
TEST(FindPeaks, RangeBeyondThirtyTwoBits) {
    SweepArrays arrays = ArraysWith(SpreadCase());
    MonitorList monitor;
    FindPeaks(arrays, 5800000000, 5800020000, "10k", monitor);
    EXPECT_EQ(arrays.BinFrequencies[10], 5800010000.0);
    EXPECT_EQ(monitor.entries(), (std::vector<std::string>{"5800010000"}));
}

TEST(FindPeaks, FrequenciesAccumulateTheStep) {
    SweepArrays arrays = ArraysWith(std::vector<double>(11, -70.0));
    MonitorList monitor;
    // Eleven levels have the highest index 10, so the step is 1 / 10. The comparisons below are
    // exact on purpose: computing each frequency as index times step would give 1.0 at the end and
    // fail.
    FindPeaks(arrays, 0, 1, "1k", monitor);
    // Ten additions of 0.1 fall just short of 1.0, unlike 10 * 0.1.
    EXPECT_EQ(arrays.BinFrequencies[1], 0.1);
    EXPECT_EQ(arrays.BinFrequencies[10], 0.9999999999999999);
}

TEST(FindPeaks, StepFollowsTheDecimalSeparator) {
    SetDecimalSeparator(',');
    SweepArrays arrays = ArraysWith(std::vector<double>(4, -70.0));
    MonitorList monitor;
    EXPECT_EQ(FindPeaks(arrays, 0, 1, "1k", monitor).step, "Step: 0,333 Hz");
    // Put back, because the separator outlives this test.
    SetDecimalSeparator('.');
}

TEST(FindPeaks, SweepWithoutValuesDividesByMinusOne) {
    SetDecimalSeparator('.');
    SweepArrays arrays;
    // An empty sweep has the highest index -1, so the step is (108000000 - 64000000) / -1. The
    // result is a negative step and not an error.
    SizeArrays(arrays, -1);
    MonitorList monitor;
    const PeakStatus status = FindPeaks(arrays, 64000000, 108000000, "100k", monitor);
    EXPECT_EQ(status.step, "Step: -44000000.000 Hz");
    EXPECT_EQ(status.bins, "FFT bins: -1");
}

// One level has the highest index 0. A range of 1 Hz then gives 1 / 0 and an empty range gives 0 /
// 0, which are told apart by their messages.
TEST(FindPeaks, SingleValueFailsTheStepDivision) {
    MonitorList monitor;
    SweepArrays arrays = ArraysWith({-50.0});
    EXPECT_EQ(test::ErrorText([&] { FindPeaks(arrays, 1, 2, "1k", monitor); }),
              "Floating point division by zero");
    EXPECT_EQ(test::ErrorText([&] { FindPeaks(arrays, 2, 2, "1k", monitor); }),
              "Invalid floating point operation");
}

// The step text is parsed only when a peak has to be rounded for the list. A flat sweep has no
// peak and so accepts any text; the same text throws once bin 10 of SpreadCase is found.
TEST(FindPeaks, BadStepTextFailsOnlyAtTheFirstPeak) {
    MonitorList monitor;
    SweepArrays flat = ArraysWith(std::vector<double>(30, -70.0));
    EXPECT_NO_THROW(FindPeaks(flat, 0, 29000, "1.5k", monitor));
    SweepArrays peaked = ArraysWith(SpreadCase());
    EXPECT_THROW(FindPeaks(peaked, 0, 20000, "1.5k", monitor), Error);
}

struct RoundCase {
    const char* name;
    double frequency;
    const char* step;
    std::int64_t expected;
};

class RoundToStepCases : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundToStepCases, Rounds) {
    EXPECT_EQ(RoundToStep(GetParam().frequency, GetParam().step), GetParam().expected);
}

const RoundCase kRoundCases[] = {
    {"HalfwayGoesDown", 88005000.0, "10k", 88000000},
    {"HalfwayAfterWholeHzRounding", 88004999.5, "10k", 88000000},
    {"SixKilohertzAboveGoesUp", 88006000.0, "10k", 88010000},
    {"FourKilohertzAboveGoesDown", 88004000.0, "10k", 88000000},
    {"UpperCaseKilo", 88006000.0, "10K", 88010000},
    {"Mega", 88500001.0, "1M", 89000000},
    {"LowerCaseMega", 88499999.0, "1m", 88000000},
    {"NoSuffixRoundsToWholeHz", 100.4, "100", 100},
    {"OtherLastCharacterRoundsToWholeHz", 100.6, "100x", 101},
    {"WholeHzHalfToEvenDown", 100.5, "7", 100},
    {"WholeHzHalfToEvenUp", 101.5, "7", 102},
    {"EmptyStepGivesZero", 88006000.0, "", 0},
    // The remainder takes the sign of the frequency, so a negative one
    // lands on the multiple toward zero.
    {"NegativeRemainderSmall", -7.0, "10k", 0},
    {"NegativeRemainderLarge", -16000.0, "10k", -10000},
    // A HackRF's frequencies need more than 32 bits.
    {"BeyondThirtyTwoBits", 5800499999.0, "1M", 5800000000},
};

INSTANTIATE_TEST_SUITE_P(Cases, RoundToStepCases, testing::ValuesIn(kRoundCases),
                         [](const testing::TestParamInfo<RoundCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

struct BadStepCase {
    const char* name;
    const char* step;
    const char* message;
};

class BadStep : public testing::TestWithParam<BadStepCase> {};

TEST_P(BadStep, RaisesItsError) {
    EXPECT_EQ(test::ErrorText([&] { RoundToStep(88000000.0, GetParam().step); }),
              GetParam().message);
}

// The message quotes the text without its suffix. 3000000000 is refused because it is above
// 2147483647, the largest signed 32-bit value, while 0 parses and fails only when it is used as
// the divisor.
const BadStepCase kBadStepCases[] = {
    {"DecimalPoint", "1.5k", "'1.5' is not a valid integer value"},
    {"SuffixAlone", "k", "'' is not a valid integer value"},
    {"Letters", "abcM", "'abc' is not a valid integer value"},
    {"TooLarge", "3000000000k", "'3000000000' is not a valid integer value"},
    {"ZeroStep", "0k", "Division by zero"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadStep, testing::ValuesIn(kBadStepCases),
                         [](const testing::TestParamInfo<BadStepCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(RoundToStep, FrequencyBeyondAnyIntegerIsAnInvalidOperation) {
    // None of the three fits an integer of 64 bits: one is not a number, one is far too large and
    // one is minus infinity. Converting them in C++ without a check is undefined behaviour.
    for (const double frequency : {std::nan(""), 1e300, -HUGE_VAL}) {
        EXPECT_EQ(test::ErrorText([&] { RoundToStep(frequency, "10k"); }),
                  "Invalid floating point operation")
            << "for " << frequency;
    }
}

TEST(MonitorList, StaysSortedByTextWithoutDuplicates) {
    MonitorList list;
    for (const char* text : {"99000000", "100000000", "99000000", "101000000", "100000000"}) {
        list.add(text);
    }
    // Text order compares character by character, so "100000000" comes before "99000000".
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"100000000", "101000000", "99000000"}));
    EXPECT_EQ(list.numericOrder(),
              (std::vector<std::string>{"99000000", "100000000", "101000000"}));
    // Asked again to show that numericOrder left the list itself in text order, on which adding
    // without duplicates relies.
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"100000000", "101000000", "99000000"}));
    // The indexes refer to text order: entry 0 is 100000000 and entry 2 is 99000000, so the result
    // is positive.
    EXPECT_GT(CompareNumeric(list, 0, 2), 0);
    EXPECT_LT(CompareNumeric(list, 2, 1), 0);
    EXPECT_EQ(CompareNumeric(list, 1, 1), 0);
}

TEST(MonitorList, CompareNumericDoesNotOverflow) {
    MonitorList list;
    // The two values differ by 4000000000, more than 32 bits can hold with a sign, so a comparison
    // by 32-bit subtraction would get the order wrong.
    list.add("2000000000");
    list.add("-2000000000");
    // Text order: "-2000000000" then "2000000000".
    EXPECT_LT(CompareNumeric(list, 0, 1), 0);
    EXPECT_GT(CompareNumeric(list, 1, 0), 0);
}

// Batched merging against a plain set as the model.
TEST(MonitorList, MatchesASortedSetOnRandomAdditions) {
    std::mt19937 random(7);
    // Only 3001 values are possible for 20000 additions, so most of them are duplicates.
    std::uniform_int_distribution<int> frequency(0, 3000);
    MonitorList list;
    std::set<std::string> model;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = std::to_string(frequency(random) * 1000);
        list.add(text);
        model.insert(text);
        // Counting now and then in the middle of the additions shows that entries not yet merged
        // are counted too, and without their duplicates.
        if (i % 997 == 0) {
            ASSERT_EQ(list.count(), model.size());
        }
    }
    EXPECT_EQ(list.entries(), std::vector<std::string>(model.begin(), model.end()));
}

TEST(MonitorList, IsEmptiedAboveTheCap) {
    MonitorList list;
    for (int i = 0; i < 25000; ++i) {
        list.add(std::to_string(i));
    }
    // 25000 entries are still allowed. One more empties the whole list and does not just drop the
    // surplus, and the result tells the caller that this happened.
    EXPECT_FALSE(list.enforceCapacity());
    EXPECT_EQ(list.count(), 25000U);
    list.add("25000");
    EXPECT_TRUE(list.enforceCapacity());
    EXPECT_EQ(list.count(), 0U);
}

TEST(MonitorList, SavesInNumericOrder) {
    test::TempFolder folder;
    MonitorList list;
    // Added in text order, so the file shows whether saving sorts by value: 99000000 has to move
    // ahead of 100000000.
    list.add("100000000");
    list.add("99000000");
    list.add("-5");
    list.saveToFile(folder.file("list.txt"));
    EXPECT_EQ(test::ReadFile(folder.file("list.txt")), "-5\n99000000\n100000000\n");
}

TEST(MonitorList, FailedSaveKeepsTheListSortedAndDuplicateFree) {
    test::TempFolder folder;
    MonitorList list;
    list.add("100000000");
    list.add("99000000");
    const std::string path = folder.file("missing/list.txt");
    EXPECT_EQ(test::ErrorText([&] { list.saveToFile(path); }),
              "Cannot create file \"" + path + "\". No such file or directory");
    // Additions rely on text order. If the failed save left the list in numeric order, this
    // repeated entry could slip in twice or the new one land in the wrong place.
    list.add("99000000");
    list.add("98000000");
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"100000000", "98000000", "99000000"}));
}

// "Save list to file..." over an existing list on a full disk: the old list
// stays whole and no partial file is left.
TEST(MonitorList, FullDiskKeepsTheOldFile) {
    test::TempFolder folder;
    const std::string path = folder.file("list.txt");
    test::WriteFile(path, "88000000\n");
    MonitorList list;
    // Each entry takes ten bytes with its line end, so the 2000 lines need 20000 bytes and pass
    // the limit of 4096 below.
    for (int i = 0; i < 2000; ++i) {
        list.add(std::to_string(100000000 + i * 1000));
    }
    // The size limit stands in for the full disk, which is why the expected reason is "File too
    // large". The message is compared inside the callback, so only a true or false has to come
    // out.
    EXPECT_TRUE(test::WithFileSizeLimit(4096, [&] {
        return test::ErrorText([&] { list.saveToFile(path); }) ==
               "Cannot write file \"" + path + "\". File too large";
    }));
    EXPECT_EQ(test::ReadFile(path), "88000000\n");
    // A temporary file left beside the list would show up here as a second entry.
    EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"list.txt"});
}

} // namespace
} // namespace belvane
