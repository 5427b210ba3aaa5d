/*
 * Follows scan text on its way to numbers: LevelTexts splits it into items and returns the highest
 * index, SizeArrays fits the SweepArrays to that index, and ParseLevels converts the items into
 * Levels and raises MaxLevels. The three calls have to run in that order for each sweep, because
 * the index from the first step is passed to the other two. Splitting is checked against a table
 * written by hand and against ModelItems on random texts. The later tests carry arrays and list
 * from one sweep to the next, to show what is kept, reset or left half done.
 */
#include "models.h"
#include "test_support.h"

#include <belvane/error.h>
#include <belvane/number_format.h>
#include <belvane/scan_file.h>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

using namespace std::string_literals;

using test::Items;

struct SplitCase {
    const char* name;
    std::string file;
    std::vector<std::string> items;
};

class ScanFileSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(ScanFileSplit, GivesTheLevelTexts) {
    const SplitCase& c = GetParam();
    LevelTexts list;
    const int highIndex = list.assignFromScanText(c.file);
    EXPECT_EQ(Items(list), c.items);
    // The return value is the index of the last item, not a count, so a file without items gives
    // -1.
    EXPECT_EQ(highIndex, static_cast<int>(c.items.size()) - 1);
}

// These two strings must stay above kSplitCases, which copies them while it is initialized;
// namespace-scope objects of one source file are initialized in the order of their definitions.
const std::string kLine1 =
    "2026-12-14, 14:00:01, 88000000, 88003000, 1000.00, 12, -30.50, -31.25, -31.25\n";
const std::string kLine2 =
    "2026-12-14, 14:00:01, 88003000, 88006000, 1000.00, 12, -40.00, -inf, -41.00\n";

// Each line loses what stands before its sixth comma, or before its last comma if it has fewer:
// "d,t,1,2,3,10" keeps "10" and "a,b,c" keeps "c". Some literals are cut in two before a digit or
// a hex letter, because \0 followed by 1 would be read as one octal escape and \xBF followed by d
// as one hex escape. The s suffix keeps the bytes after an embedded NUL, where a conversion from
// const char* would stop.
const SplitCase kSplitCases[] = {
    {"EightFieldsGiveTwoLevels",
     "2026-12-14, 14:00:01, 88000000, 88100000, 1000.00, 10, -30.50, -31.25\n",
     {"-30.50", "-31.25"}},
    // rtl_power prints the last bin of every hop twice; every field counts.
    {"TwoRealLinesJoinInFileOrder",
     kLine1 + kLine2,
     {"-30.50", "-31.25", "-31.25", "-40.00", "-inf", "-41.00"}},
    {"CrLfAndCrLineBreaks",
     "d,t,1,2,3,4,-1.5,-2.5\r\nd,t,1,2,3,4,-3.5\rd,t,1,2,3,4,-4.5\r\n",
     {"-1.5", "-2.5", "-3.5", "-4.5"}},
    {"NoFinalLineBreak", "d,t,1,2,3,4,-1,-2", {"-1", "-2"}},
    {"BlanksAndTabsAroundFields", "d , t ,1, 2,3 ,4 ,\t-1.0 ,  -2.0\t \n", {"-1.0", "-2.0"}},
    {"BlankInsideAFieldSplitsIt", "d,t,1,2,3,4,-1 -2,-3\n", {"-1", "-2", "-3"}},
    {"QuotedItemsLoseTheirQuotes",
     "d,t,1,2,3,4,\"-1.5\",\"a\"\"b\",\"c, d\"\n",
     {"-1.5", "a\"b", "c, d"}},
    {"UnclosedQuoteRunsToTheEnd", "d,t,1,2,3,4,-1,\"-2, -3\n", {"-1", "-2, -3"}},
    {"EmptyLineBetweenLinesGivesAnEmptyItem",
     "d,t,1,2,3,4,-1\n\nd,t,1,2,3,4,-2\n",
     {"-1", "", "-2"}},
    {"EmptyFile", "", {}},
    {"OnlyALineBreak", "\n", {}},
    {"SixFieldsKeepTheSixth", "d,t,1,2,3,10\n", {"10"}},
    {"FewerCommasKeepWhatFollowsTheLast", "a,b,c\n", {"c"}},
    {"NoCommaKeepsTheWholeLine", "abc\n", {"abc"}},
    {"TrailingCommaAddsAnEmptyItem", "d,t,1,2,3,4,-5,\n", {"-5", ""}},
    {"TwoCommasWithBlanksGiveAnEmptyItem", "d,t,1,2,3,4,-5, ,-6\n", {"-5", "", "-6"}},
    {"Utf8ByteOrderMarkIsSkipped",
     "\xEF\xBB\xBF"
     "d,t,1,2,3,4,-7\n",
     {"-7"}},
    {"Utf16LittleEndianIsDecoded",
     "\xFF\xFE"
     "d\0,\0t\0,\0"
     "1\0,\0"
     "2\0,\0"
     "3\0,\0"
     "4\0,\0-\0"
     "8\0"s,
     {"-8"}},
    {"NulByteEndsTheText", "d,t,1,2,3,4,-1,-2\0,-3\n"s, {"-1", "-2"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanFileSplit, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(ScanFile, MatchesThePlainRulesOnRandomFiles) {
    // The fixed seed repeats the same sequence of texts on each run, so a reported file number can
    // be reproduced.
    std::mt19937 random(11);
    // Mostly the characters the rules treat specially.
    const std::string alphabet = std::string(",,,,  \t\"\"\r\n\n-1.x\x01", 17) + '\0';
    // Both bounds are inclusive, hence size() - 1. Repeated characters raise their odds: 4 of the
    // 18 are commas, while the NUL, which ends the text early, is there once.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 120);
    // One list serves all the files, so items left over from a longer text would show up after a
    // shorter one.
    LevelTexts list;
    for (int file = 0; file < 3000; ++file) {
        std::string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            text += alphabet[pick(random)];
        }
        const int highIndex = list.assignFromScanText(text);
        const std::vector<std::string> expected = test::ModelItems(text);
        ASSERT_EQ(Items(list), expected) << "file " << file;
        ASSERT_EQ(highIndex, static_cast<int>(expected.size()) - 1);
    }
}

TEST(ScanFile, SecondLinesFirstLevelIsBinThree) {
    LevelTexts list;
    // Bins are numbered through the whole file from 0: the first line holds 0 to 2, so the second
    // begins at 3 and the highest index is 5.
    ASSERT_EQ(list.assignFromScanText("d,t,1,2,3,4,-1,-2,-3\nd,t,1,2,3,4,-4,-5,-6\n"), 5);
    EXPECT_EQ(list.item(3), "-4");
}

TEST(ScanFile, ReadsScanCsvFromTheProgramFolder) {
    test::TempFolder folder;
    test::WriteFile(folder.file("scan.csv"), kLine1 + kLine2);
    LevelTexts list;
    EXPECT_EQ(ReadScanFile(list, folder.folder()), 5);
    EXPECT_EQ(Items(list),
              (std::vector<std::string>{"-30.50", "-31.25", "-31.25", "-40.00", "-inf", "-41.00"}));
}

TEST(ScanFile, MissingFileRaisesAndEmptiesTheList) {
    test::TempFolder folder;
    LevelTexts list;
    // Gives the list one item first, so that the count of 0 at the end shows that the failed read
    // emptied it.
    list.assignFromScanText("d,t,1,2,3,4,-1\n");
    EXPECT_EQ(test::ErrorText([&] { ReadScanFile(list, folder.folder()); }),
              "Cannot open file \"" + folder.file("scan.csv") + "\". No such file or directory");
    EXPECT_EQ(list.count(), 0U);
}

struct ConversionCase {
    const char* name;
    std::string item;
    double level;         // when valid
    const char* listText; // the item in the list afterwards
};

class LevelConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(LevelConversion, ConvertsTheItem) {
    const ConversionCase& c = GetParam();
    LevelTexts list;
    // The item stands behind the sixth comma and is therefore the only one in the list, at bin 0.
    list.assignFromScanText("d,t,1,2,3,4," + c.item + "\n");
    ASSERT_EQ(list.count(), 1U);
    SweepArrays arrays;
    SizeArrays(arrays, 0);
    ParseLevels(list, 0, arrays);
    EXPECT_EQ(arrays.Levels[0], c.level);
    EXPECT_EQ(list.item(0), c.listText);
}

// Non-finite spellings become the level -1, and their text in the list is rewritten to "-1.00" to
// match. Ordinary numbers keep their text as it was, so "+3" stays "+3", and blanks inside quotes
// stay in the list although the conversion ignores them.
const ConversionCase kConversionCases[] = {
    {"Plain", "-30.50", -30.5, "-30.50"},
    {"PlusSign", "+3", 3.0, "+3"},
    {"Exponent", "-1.5e1", -15.0, "-1.5e1"},
    {"NoLeadingDigit", ".5", 0.5, ".5"},
    {"QuotedWithBlanks", "\" -2.5 \"", -2.5, " -2.5 "},
    {"WindowsNonFinite", "-1.#J", -1.0, "-1.00"},
    {"MinusInf", "-inf", -1.0, "-1.00"},
    {"Inf", "inf", -1.0, "-1.00"},
    {"MinusNan", "-nan", -1.0, "-1.00"},
    {"Nan", "nan", -1.0, "-1.00"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LevelConversion, testing::ValuesIn(kConversionCases),
                         [](const testing::TestParamInfo<ConversionCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

struct BadLevelCase {
    const char* name;
    std::string item;
    const char* message;
};

class BadLevel : public testing::TestWithParam<BadLevelCase> {};

TEST_P(BadLevel, RaisesTheConversionError) {
    // Calls ParseLevelText directly, without the replacement of non-finite items that the
    // LevelConversion cases see from ParseLevels.
    EXPECT_EQ(test::ErrorText([&] { ParseLevelText(GetParam().item); }), GetParam().message);
}

// The accepted form is narrower than that of strtod, which would take both "0x10" and "Infinity".
// Messages quote the text without its outer blanks, as " 1x " shows.
const BadLevelCase kBadLevelCases[] = {
    {"Empty", "", "'' is not a valid floating point value"},
    {"Word", "abc", "'abc' is not a valid floating point value"},
    {"StrippedInMessage", " 1x ", "'1x' is not a valid floating point value"},
    {"Comma", "1,5", "'1,5' is not a valid floating point value"},
    {"TwoPoints", "1.5.2", "'1.5.2' is not a valid floating point value"},
    {"Hexadecimal", "0x10", "'0x10' is not a valid floating point value"},
    {"SpelledInfinity", "Infinity", "'Infinity' is not a valid floating point value"},
    {"QuotedInf", " inf", "'inf' is not a valid floating point value"},
    {"DoubleSign", "+-1", "'+-1' is not a valid floating point value"},
    // A level of 10 MB must not make a message box of 10 MB.
    {"LongTextIsQuotedShort", std::string(10 << 20, '1') + "x",
     "'111111111111111111111111111111111111111111111111111111111111...' is not a valid floating "
     "point value"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadLevel, testing::ValuesIn(kBadLevelCases),
                         [](const testing::TestParamInfo<BadLevelCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

// The arrays and the level list that the sweeps of a test share.
class Sweeps : public testing::Test {
protected:
    // Reads one sweep's scan text, sizes the arrays and converts the levels.
    void sweep(const std::string& file) {
        // Sizing comes between splitting and converting: it needs the new highest index, and the
        // conversion then fills bins that already exist.
        const int highIndex = list.assignFromScanText(file);
        SizeArrays(arrays, highIndex);
        ParseLevels(list, highIndex, arrays);
    }

    SweepArrays arrays;
    LevelTexts list;
};

TEST_F(Sweeps, ResetPendingStartsTheMaximumsAtMinus127) {
    arrays.ResetMaxPending = true;
    const int highIndex = list.assignFromScanText("d,t,1,2,3,4,-50,-130,-60\n");
    SizeArrays(arrays, highIndex);
    // SizeArrays uses up the request, so the next sweep keeps its maximums unless the flag is set
    // again.
    EXPECT_FALSE(arrays.ResetMaxPending);
    EXPECT_EQ(arrays.MaxLevels, (std::vector<double>{-127.0, -127.0, -127.0}));
    ParseLevels(list, highIndex, arrays);
    EXPECT_EQ(arrays.Levels, (std::vector<double>{-50.0, -130.0, -60.0}));
    // A maximum only rises: -50 and -60 replace -127, but -130 lies below it, so that bin keeps
    // -127 while Levels takes the -130.
    EXPECT_EQ(arrays.MaxLevels, (std::vector<double>{-50.0, -127.0, -60.0}));
}

TEST_F(Sweeps, GrowingWithoutResetStartsAddedMaximumsAtZero) {
    arrays.ResetMaxPending = true;
    sweep("d,t,1,2,3,4,-50,-60\n");
    const int highIndex = list.assignFromScanText("d,t,1,2,3,4,-40,-70,-80,-90\n");
    SizeArrays(arrays, highIndex);
    EXPECT_EQ(arrays.HighIndex, 3);
    // Bins 0 and 1 keep the values of the first sweep, and the two added bins start at 0.
    EXPECT_EQ(arrays.MaxLevels, (std::vector<double>{-50.0, -60.0, 0.0, 0.0}));
    EXPECT_EQ(arrays.Levels, (std::vector<double>{-50.0, -60.0, 0.0, 0.0}));
    ParseLevels(list, highIndex, arrays);
    // Bin 0 rises from -50 to -40 and bin 1 keeps -60 against -70. The added bins stay at 0, since
    // -80 and -90 are below it.
    EXPECT_EQ(arrays.MaxLevels, (std::vector<double>{-40.0, -60.0, 0.0, 0.0}));
    EXPECT_EQ(arrays.PeakFlags.size(), 4U);
    EXPECT_EQ(arrays.BinFrequencies.size(), 4U);
}

TEST_F(Sweeps, EmptyFileEmptiesTheArrays) {
    // Starts with three bins, so that the empty sweep has something to remove.
    SizeArrays(arrays, 2);
    sweep("");
    EXPECT_EQ(arrays.HighIndex, -1);
    EXPECT_TRUE(arrays.Levels.empty());
    EXPECT_TRUE(arrays.MaxLevels.empty());
    EXPECT_TRUE(arrays.BinFrequencies.empty());
    EXPECT_TRUE(arrays.PeakFlags.empty());
}

TEST_F(Sweeps, ConversionErrorKeepsTheOldValuesFromTheFailingBinOn) {
    arrays.ResetMaxPending = true;
    sweep("d,t,1,2,3,4,-10,-20,-30\n");
    // The second text also has three items, "-5", "" and "-1", so sizing changes nothing. Bin 0 is
    // converted, the empty item at bin 1 raises, and bins 1 and 2 keep -20 and -30 from the first
    // sweep.
    EXPECT_EQ(test::ErrorText([&] { sweep("d,t,1,2,3,4,-5\n\nd,t,1,2,3,4,-1\n"); }),
              "'' is not a valid floating point value");
    EXPECT_EQ(arrays.Levels, (std::vector<double>{-5.0, -20.0, -30.0}));
    EXPECT_EQ(arrays.MaxLevels, (std::vector<double>{-5.0, -20.0, -30.0}));
}

TEST_F(Sweeps, SweepOfEqualSizeKeepsTheStorage) {
    const std::string file = "d,t,1,2,3,4,-1,-2,-3,-4\n";
    sweep(file);
    const double* levels = arrays.Levels.data();
    const double* maxLevels = arrays.MaxLevels.data();
    const std::size_t listStorage = list.storageBytes();
    // Even a reset of the maximums must refill the existing storage; the pointers compared below
    // would differ if a vector had been allocated anew.
    arrays.ResetMaxPending = true;
    sweep(file);
    EXPECT_EQ(arrays.Levels.data(), levels);
    EXPECT_EQ(arrays.MaxLevels.data(), maxLevels);
    EXPECT_EQ(list.storageBytes(), listStorage);
}

TEST(SweepArrays, ParseLevelsSwitchesTheDecimalSeparatorToPoint) {
    SetDecimalSeparator(',');
    SweepArrays arrays;
    LevelTexts list;
    SizeArrays(arrays, list.assignFromScanText(""));
    // With the highest index -1 there is no item to convert, yet the separator is switched all the
    // same.
    ParseLevels(list, -1, arrays);
    EXPECT_EQ(DecimalSeparator(), '.');
    // The separator is process-wide, so it is set back from the locale for the tests that follow.
    UseLocaleDecimalSeparator();
}

} // namespace
} // namespace belvane
