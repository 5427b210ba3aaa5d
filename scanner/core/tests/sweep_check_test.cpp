/*
 * Checks three stages of a sweep: validating scan settings, judging whether a list of hop rows
 * covers the requested range, and reading scan.csv from a folder. The first two run mostly from
 * tables, where each entry supplies an input and the exact message expected. Layout builds the
 * rows that both the accepted and the refused cases use, and ScanText turns such rows into file
 * text, so the reader is tested on the same hops as the row check. Rows are built whole and then
 * damaged in one place, which ties the expected message to that change.
 */
#include "test_support.h"

#include <belvane/error.h>
#include <belvane/scan_file.h>
#include <belvane/sweep_check.h>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

// --------------------------------------------------------- settings checks

struct SettingsCase {
    // Becomes the last part of the test name, so within a table it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // Edits a default ScanSettings in place. As a plain function pointer it accepts only lambdas
    // without captures.
    void (*change)(ScanSettings&);
    const char* message; // empty: accepted
};

class ScanSettingsCheck : public testing::TestWithParam<SettingsCase> {};

TEST_P(ScanSettingsCheck, NamesTheFieldAndTheValue) {
    ScanSettings s;
    GetParam().change(s);
    if (*GetParam().message == '\0') {
        EXPECT_NO_THROW(CheckScanSettings(s));
    } else {
        // The whole text is compared, so any rewording in CheckScanSettings must be repeated in
        // the table.
        EXPECT_EQ(test::ErrorText([&] { CheckScanSettings(s); }), GetParam().message);
    }
}

// Each entry changes only what it needs, so the other values in a message come from the defaults:
// EmptyRange shows 64000000 Hz because that is the default start. Changing that default breaks
// several messages here.
const SettingsCase kSettingsCases[] = {
    {"Defaults", [](ScanSettings&) {}, ""},
    {"PlainHertzAndUpperCaseK", [](ScanSettings& s) { s.StepSize = "2500"; }, ""},
    {"LargestStep", [](ScanSettings& s) { s.StepSize = "2800k"; }, ""},
    {"ZeroStep", [](ScanSettings& s) { s.StepSize = "0k"; },
     "Invalid step \"0k\": use a whole number of Hz from 1 to 2800k, with an optional k or M "
     "(for example 100k)"},
    {"EmptyStep", [](ScanSettings& s) { s.StepSize.clear(); },
     "Invalid step \"\": use a whole number of Hz from 1 to 2800k, with an optional k or M (for "
     "example 100k)"},
    {"LettersInStep", [](ScanSettings& s) { s.StepSize = "abc"; },
     "Invalid step \"abc\": use a whole number of Hz from 1 to 2800k, with an optional k or M "
     "(for example 100k)"},
    {"SuffixAlone", [](ScanSettings& s) { s.StepSize = "k"; },
     "Invalid step \"k\": use a whole number of Hz from 1 to 2800k, with an optional k or M (for "
     "example 100k)"},
    {"DecimalPointFromAPreset", [](ScanSettings& s) { s.StepSize = "2.5k"; },
     "Invalid step \"2.5k\": use a whole number of Hz from 1 to 2800k, with an optional k or M "
     "(for example 100k)"},
    {"StepWithAnOption", [](ScanSettings& s) { s.StepSize = "100k -w /tmp/x"; },
     "Invalid step \"100k -w /tmp/x\": use a whole number of Hz from 1 to 2800k, with an "
     "optional k or M (for example 100k)"},
    {"StepAboveWhatRtlPowerTakes", [](ScanSettings& s) { s.StepSize = "5M"; },
     "Invalid step \"5M\": use a whole number of Hz from 1 to 2800k, with an optional k or M "
     "(for example 100k)"},
    {"LongStepIsQuotedShort", [](ScanSettings& s) { s.StepSize = std::string(5000, '9'); },
     "Invalid step \"999999999999999999999999999999999999999999999999999999999999...\": use a "
     "whole number of Hz from 1 to 2800k, with an optional k or M (for example 100k)"},
    {"StartAboveEnd",
     [](ScanSettings& s) {
         // The range fields hold Hz in spite of their names; the message prints the same figures
         // with the unit Hz.
         s.FromMHZ = 108000000;
         s.TillMHZ = 88000000;
     },
     "Invalid range: the start 108000000 Hz must be below the end 88000000 Hz"},
    {"EmptyRange", [](ScanSettings& s) { s.TillMHZ = s.FromMHZ; },
     "Invalid range: the start 64000000 Hz must be below the end 64000000 Hz"},
    {"NegativeStart", [](ScanSettings& s) { s.FromMHZ = -5000000; },
     "Invalid range: the start -5000000 Hz is below 0 Hz, the lowest frequency rtl_power can "
     "tune"},
    {"GainOutsideTheList", [](ScanSettings& s) { s.Gain = 40; },
     "Invalid gain: entry 40 is not in the gain list (0 to 28); choose a gain or check AGC"},
    {"NoGainChosen", [](ScanSettings& s) { s.Gain = -1; },
     "Invalid gain: no entry of the gain list (0 to 28) is chosen; choose a gain or check AGC"},
    {"GainOutsideTheListWithAgcIsNotUsed",
     [](ScanSettings& s) {
         // The same gain is refused in NoGainChosen. Here it passes because AGC is on and the list
         // entry is then not looked at.
         s.Gain = -1;
         s.TunerAGC = true;
     },
     ""},
    {"RangeIsCheckedBeforeTheStep",
     [](ScanSettings& s) {
         // Both the range and the step are invalid, and only the range is reported, which pins the
         // order of the checks.
         s.TillMHZ = 0;
         s.StepSize = "x";
     },
     "Invalid range: the start 64000000 Hz must be below the end 0 Hz"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanSettingsCheck, testing::ValuesIn(kSettingsCases),
                         [](const testing::TestParamInfo<SettingsCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(ScanSettingsCheck, GivesTheRequestInHertz) {
    ScanSettings s;
    s.FromMHZ = 88000000;
    s.TillMHZ = 108000000;
    // Captures the settings by reference and overwrites only the step, so the range set above
    // holds for every call.
    const auto request = [&s](const char* step) {
        s.StepSize = step;
        return CheckScanSettings(s);
    };
    // Expected Hz for kStepSizeEntries, matched by index: it needs one value per entry in the same
    // order, since the loop bound comes from the other array.
    const std::int64_t listed[] = {1000, 5000, 10000, 25000, 50000, 100000, 1000000};
    for (std::size_t i = 0; i < kStepSizeEntries.size(); ++i) {
        EXPECT_EQ(request(kStepSizeEntries[i].data()).stepHz, listed[i]);
    }
    // Without a suffix the number is plain Hz; k and M multiply by 1000 and 1000000 in either
    // case, so 25K gives 25000 and 2m gives 2000000.
    EXPECT_EQ(request("2500").stepHz, 2500);
    EXPECT_EQ(request("25K").stepHz, 25000);
    EXPECT_EQ(request("2m").stepHz, 2000000);
    EXPECT_EQ(request("1M").fromHz, 88000000);
    EXPECT_EQ(request("1M").tillHz, 108000000);
}

// ------------------------------------------------------------- hop layouts

// Rows as rtl_power lays them out: `hops` hops, the first at firstLow, one
// every `pitch` Hz, each `width` wide with bins of `bin` Hz and `levels`
// level fields.
std::vector<SweepRow> Layout(double firstLow, double pitch, double width, double bin,
                             std::size_t levels, std::size_t hops) {
    std::vector<SweepRow> rows;
    for (std::size_t i = 0; i < hops; ++i) {
        const double low = firstLow + static_cast<double>(i) * pitch;
        rows.push_back(SweepRow{i + 1, true, low, low + width, bin, levels, true});
    }
    return rows;
}

struct LayoutCase {
    const char* name;
    SweepRequest request;
    std::vector<SweepRow> rows;
};

class RealLayout : public testing::TestWithParam<LayoutCase> {};

// Hop layouts the real rtl_power wrote on the virtual receiver: every one is
// a whole sweep.
TEST_P(RealLayout, IsAWholeSweep) {
    const std::optional<SweepFault> fault = FindSweepFault(GetParam().request, GetParam().rows);
    // The reason is read only when the expectation fails, and then the optional holds a value, so
    // the dereference is valid.
    EXPECT_FALSE(fault) << fault->reason;
}

// These rows mark the tolerance the check must keep. Crop20 leaves 2222222 - 2170138 = 52084 Hz
// between hops, less than one bin, and Crop99 has hops of zero width.
// OneMegahertzBinsShortOfTheEnd stops at 108 MHz, half a step before the end. A hop holds one
// level more than its bins (2500000 / 78125 = 32, levels 33), or two more in the crop cases. With
// the bin printed as 1.19, division gives about 2100840 bins against 2097153 levels, so rounding
// must be allowed for.
const LayoutCase kRealLayouts[] = {
    {"FmBandAt100k",
     {88000000, 108000000, 100000},
     Layout(88000000, 2500000, 2500000, 78125.00, 33, 8)},
    {"Crop20", {88000000, 108000000, 100000}, Layout(88026042, 2222222, 2170138, 86805.53, 27, 9)},
    {"Crop99", {88000000, 108000000, 100000}, Layout(88013986, 27972, 0, 87412.47, 3, 715)},
    {"Crop30At33k",
     {64000000, 108000000, 33000},
     Layout(64006405, 1913043, 1900232, 21350.92, 91, 23)},
    {"WholeTunerAt1k",
     {24000000, 1700000000, 1000},
     Layout(24000000, 2797996, 2797996, 683.10, 4097, 599)},
    {"OneMegahertzBinsShortOfTheEnd",
     {64000000, 108500000, 1000000},
     Layout(64000000, 1000000, 1000000, 1000000.00, 2, 44)},
    {"NarrowRangeWideStep",
     {88000000, 88100000, 999000},
     Layout(88000000, 100000, 100000, 50000.00, 3, 1)},
    {"DownsampledTinyRange", {100000, 100200, 10000}, Layout(100000, 200, 200, 100.00, 3, 1)},
    // A step of 1 Hz: rtl_power's finest bins, 1.1920929 Hz printed as 1.19.
    {"OneHertzStep",
     {88000000, 108000000, 1},
     Layout(88000000, 2500000, 2500000, 1.19, 2097153, 8)},
};

INSTANTIATE_TEST_SUITE_P(Cases, RealLayout, testing::ValuesIn(kRealLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

// The request that the fault table and the file tests are judged against; their "of 20 MHz" is 108
// - 88.
constexpr SweepRequest kFmBand{88000000, 108000000, 100000};

// Returns a new vector on each call, so a case can damage its copy without affecting another. The
// eight hops of 2.5 MHz fill kFmBand exactly.
std::vector<SweepRow> FmBand() {
    return Layout(88000000, 2500000, 2500000, 78125.00, 33, 8);
}

struct FaultCase {
    const char* name;
    // A function, so the rows are built when the test runs and not while the table is initialised.
    std::vector<SweepRow> (*rows)();
    const char* message;
};

class IncompleteSweep : public testing::TestWithParam<FaultCase> {};

TEST_P(IncompleteSweep, IsRefusedWithItsReason) {
    const std::vector<SweepRow> rows = GetParam().rows();
    EXPECT_EQ(test::ErrorText([&] { CheckSweepComplete(kFmBand, rows, "rtl_power"); }),
              GetParam().message);
}

// The first figure in a message is the width covered before the fault, in steps of 2.5 MHz per
// good hop. It is capped at the request: nine hops reach 110.5 MHz, yet the text says 20 of 20.
// The rows of MoreLevelsThanRangeAndStepAllow are those of OneHertzStep above; only the 100k step
// makes their 8 * 2097153 = 16777224 levels too many.
const FaultCase kFaultCases[] = {
    {"CutAfterThreeOfEightHops",
     [] {
         auto rows = FmBand();
         rows.resize(3);
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 7.5 of 20 MHz (the hops stop at 95.5 MHz)"},
    {"CutInsideTheLastLine",
     [] {
         auto rows = FmBand();
         rows.resize(5);
         // The row now has too few levels and no line end. The message names the cut, so the line
         // end takes precedence over the level count.
         rows[4].levels = 12;
         rows[4].ended = false;
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 10 of 20 MHz (the file ends inside line 5)"},
    {"CutInsideANumberOfTheLastHop",
     [] {
         auto rows = FmBand();
         // All 33 levels are present, but without a line end the last number may be cut short, so
         // the hop does not count: 7 * 2.5 = 17.5 MHz.
         rows.back().ended = false;
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 17.5 of 20 MHz (the file ends inside line 8)"},
    {"HopMissing",
     [] {
         auto rows = FmBand();
         rows.erase(rows.begin() + 3);
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 7.5 of 20 MHz (line 5 starts at 98 MHz, after a gap "
     "from 95.5 MHz)"},
    {"HopsOutOfOrder",
     [] {
         auto rows = FmBand();
         std::swap(rows[1], rows[2]);
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 2.5 of 20 MHz (line 3 starts at 93 MHz, after a gap "
     "from 90.5 MHz)"},
    {"HopRepeated",
     [] {
         auto rows = FmBand();
         rows.insert(rows.begin() + 2, rows[1]);
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 5 of 20 MHz (line 2 goes back to 90.5 MHz)"},
    {"OtherRange", [] { return Layout(24000000, 2797996, 2797996, 683.10, 4097, 599); },
     "rtl_power wrote an incomplete sweep: 0 of 20 MHz (the first hop starts at 24 MHz)"},
    {"RunsOnPastTheEnd", [] { return Layout(88000000, 2500000, 2500000, 78125.00, 33, 9); },
     "rtl_power wrote an incomplete sweep: 20 of 20 MHz (the hops run on to 110.5 MHz)"},
    {"ForeignLine",
     [] {
         auto rows = FmBand();
         rows[0].hasHop = false;
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 0 of 20 MHz (line 1 holds no hop of a sweep)"},
    {"HopWithoutBins",
     [] {
         auto rows = FmBand();
         // hasHop stays true, but a zero bin width cannot give a bin count, so the row is treated
         // like a foreign line.
         rows[6].binHz = 0.0;
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 15 of 20 MHz (line 7 holds no hop of a sweep)"},
    {"TooManyLevelsInAHop",
     [] {
         auto rows = FmBand();
         rows[0].levels = 5000;
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 0 of 20 MHz (line 1 holds 5000 levels for a hop of "
     "32 bins)"},
    {"TooFewLevelsInAHop",
     [] {
         auto rows = FmBand();
         rows[1].levels = 20;
         return rows;
     },
     "rtl_power wrote an incomplete sweep: 2.5 of 20 MHz (line 2 holds 20 levels for a hop of "
     "32 bins)"},
    {"MoreLevelsThanRangeAndStepAllow",
     [] { return Layout(88000000, 2500000, 2500000, 1.19, 2097153, 8); },
     "rtl_power wrote an incomplete sweep: 20 of 20 MHz (16777224 levels, more than the range and "
     "step allow (448))"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IncompleteSweep, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(IncompleteSweep, NoRowsIsNoFault) {
    // An empty list is accepted here; the reader reports an empty file through its return value of
    // -1.
    EXPECT_FALSE(FindSweepFault(kFmBand, {}));
}

TEST(IncompleteSweep, AKnownCauseIsGivenInsteadOfTheFault) {
    // The covered width of 6.72 MHz is kept in the message, while the given cause replaces the
    // fault's own reason. The total is 1700 - 24 = 1676 MHz.
    const SweepFault fault{6.72e6, "the hops stop at 94.72 MHz"};
    EXPECT_EQ(IncompleteSweepMessage("rtl_power", {24000000, 1700000000, 1000}, fault,
                                     "the disk holding scan.csv is full"),
              "rtl_power wrote an incomplete sweep: 6.72 of 1676 MHz (the disk holding scan.csv "
              "is full)");
}

// -------------------------------------------------- reading an rtl_power file

// scan.csv text of the rows as rtl_power prints them, every level -50 dB.
std::string ScanText(const std::vector<SweepRow>& rows) {
    // Ignores hasHop and ended and closes each line with a newline, so a test that needs a cut
    // file must shorten the text itself.
    std::string text;
    for (const SweepRow& row : rows) {
        char head[160];
        std::snprintf(head, sizeof head, "2026-12-14, 14:00:01, %.0f, %.0f, %.2f, 12", row.lowHz,
                      row.highHz, row.binHz);
        text += head;
        for (std::size_t i = 0; i < row.levels; ++i) {
            text += ", -50.00";
        }
        text += "\n";
    }
    return text;
}

class RtlPowerSweepFile : public testing::Test {
protected:
    // Returns the index of the last level, not the number of levels.
    int read() { return ReadRtlPowerSweep(list, folder.folder(), kFmBand); }
    void write(const std::string& text) { test::WriteFile(folder.file("scan.csv"), text); }

    test::TempFolder folder;
    LevelTexts list;
};

TEST_F(RtlPowerSweepFile, WholeSweepGivesItsLevelsAndRows) {
    write(ScanText(FmBand()));
    // Eight lines of 33 levels give 264 levels, so the highest index is 263.
    EXPECT_EQ(read(), 8 * 33 - 1);
    ASSERT_EQ(list.rows().size(), 8U);
    EXPECT_EQ(list.rows()[7].lowHz, 105500000.0);
    EXPECT_EQ(list.rows()[7].highHz, 108000000.0);
    EXPECT_EQ(list.rows()[7].binHz, 78125.0);
    EXPECT_EQ(list.rows()[7].levels, 33U);
}

// rtl_power on a full disk writes what fits and exits 0: the file stops in
// the middle of a number.
TEST_F(RtlPowerSweepFile, FileCutMidNumberIsRefusedAndNothingIsKept) {
    std::string text = ScanText(FmBand());
    // Keeps 99 characters of the third line. Its head takes 54 and each level 8, leaving five
    // whole levels and a sixth cut from "-50.00" to "-50". That still reads as a valid number, so
    // only the absent line end reveals the cut.
    text.resize(text.find('\n', text.find('\n') + 1) + 100);
    ASSERT_EQ(text.back(), '0');
    write(text);
    EXPECT_EQ(test::ErrorText([&] { read(); }),
              "rtl_power wrote an incomplete sweep: 5 of 20 MHz (the file ends inside line 3)");
    // The two whole hops before the cut must be dropped too, or a caller could use part of a sweep
    // after the error.
    EXPECT_EQ(list.count(), 0U);
    EXPECT_TRUE(list.rows().empty());
}

TEST_F(RtlPowerSweepFile, EmptyFileIsNoSweepAsBefore) {
    write("");
    EXPECT_EQ(read(), -1);
}

// An empty line between whole hops still ends in the conversion of its
// empty level, as it always has.
TEST_F(RtlPowerSweepFile, EmptyLineStillFailsInTheConversion) {
    const std::string lines = ScanText(FmBand());
    // Offset just past the fourth newline, where the fifth hop begins.
    const std::size_t fourthLineEnd = [&] {
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            at = lines.find('\n', at) + 1;
        }
        return at;
    }();
    write(lines.substr(0, fourthLineEnd) + "\n" + lines.substr(fourthLineEnd));
    const int highIndex = read();
    // The empty line adds one empty level to the 264, so the highest index rises by one and the
    // hop check raises no error.
    EXPECT_EQ(highIndex, 8 * 33);
    SweepArrays arrays;
    // The arrays are sized from the same index before ParseLevels is given them.
    SizeArrays(arrays, highIndex);
    EXPECT_EQ(test::ErrorText([&] { ParseLevels(list, highIndex, arrays); }),
              "'' is not a valid floating point value");
}

TEST_F(RtlPowerSweepFile, FifoIsRefusedWithoutWaiting) {
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(folder.file("scan.csv").c_str(), 0600), 0);
    EXPECT_EQ(test::ErrorText([&] { read(); }),
              "Cannot open file \"" + folder.file("scan.csv") + "\". Not a regular file");
}

// A gigabyte of scan.csv for a 20 MHz sweep is refused before it is read.
TEST_F(RtlPowerSweepFile, FileTooLargeForTheSweepIsNotRead) {
    // Creates the file first, because resize_file needs an existing one.
    write("");
    std::filesystem::resize_file(folder.file("scan.csv"), 1ULL << 30);
    EXPECT_EQ(test::ErrorText([&] { read(); }),
              "The scan file \"" + folder.file("scan.csv") +
                  "\" is larger than a sweep of 20 MHz in steps of 100k can be (757 KB)");
    // Small storage shows that the size was checked before any content was loaded into the list.
    EXPECT_LT(list.storageBytes(), 4096U);
}

TEST_F(RtlPowerSweepFile, MoreLevelsThanTheSweepCanHoldAreRefusedBeforeTheList) {
    std::vector<SweepRow> rows = FmBand();
    rows.resize(1);
    // One hop of 20000 levels makes about 160 KB of text, under the 757 KB size limit, so the
    // level limit is what refuses it. That limit also comes before the hop check, which would have
    // reported an incomplete sweep.
    rows[0].levels = 20000;
    write(ScanText(rows));
    EXPECT_EQ(test::ErrorText([&] { read(); }),
              "The scan file holds 20000 levels, more than a sweep of 20 MHz in steps of 100k can "
              "hold (420)");
    EXPECT_EQ(list.count(), 0U);
    EXPECT_TRUE(list.rows().empty());
}

TEST(FullDiskCause, FolderWithRoomHasNone) {
    test::TempFolder folder;
    // An empty text means no cause was found. The test relies on the disk with the temporary
    // folder having free space.
    EXPECT_EQ(FullDiskCause(folder.folder()), "");
}

} // namespace
} // namespace belvane
