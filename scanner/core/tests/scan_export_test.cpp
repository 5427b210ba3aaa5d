/*
 * Checks, byte for byte, the text that FormatScanExport and FormatFrequencyList produce, and what
 * WriteFileOrRaise leaves on disk when a write fails. Tables of input and expected bytes drive the
 * tests, and the scan table is run a second time under a locale with a decimal comma, so both runs
 * must give the same bytes. The locale fixture changes process-wide state, which its TearDown has
 * to put back before another test formats a number.
 */
#include "test_support.h"

#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/number_format.h>
#include <belvane/scan_export.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale>
#include <string>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

struct ExportCase {
    const char* name;
    std::vector<double> hz;
    std::vector<double> db;
    std::string bytes;
};

const ExportCase kExportCases[] = {
    {"TwoBinsOfAUhfScan",
     {571050000.0, 571062500.0},
     {-77.24, -77.4},
     "571.0500,-77.2\n571.0625,-77.4\n"},
    // Bins 10 Hz apart (a fine step) all round to 571.0500 MHz: one line,
    // the strongest level, wherever it sits among them.
    {"EqualNeighboursAfterRoundingKeepTheHighest",
     {571049960.0, 571050010.0, 571050040.0, 571062500.0},
     {-90.0, -70.06, -80.0, -77.4},
     "571.0500,-70.1\n571.0625,-77.4\n"},
    {"HalfOfTheLastDecimalRoundsUp",
     {88000049.0, 88000050.0, 88000149.9, 88000150.0},
     {-50.0, -70.0, -60.0, -65.0},
     "88.0000,-50.0\n88.0001,-60.0\n88.0002,-65.0\n"},
    {"NegativeLevelsAndLevelsNearZero",
     {100e6, 101e6, 102e6, 103e6, 104e6},
     {-120.0, -0.04, -0.06, 0.05, 3.25},
     "100.0000,-120.0\n101.0000,0.0\n102.0000,-0.1\n103.0000,0.1\n104.0000,3.2\n"},
    {"DecimalsArePaddedWithZeros",
     {24000000.0, 1000100.0, 1699999950.0},
     {-1.0, -2.0, -3.0},
     "1.0001,-2.0\n24.0000,-1.0\n1700.0000,-3.0\n"},
    {"DescendingBinsComeOutAscending",
     {108e6, 98e6, 88e6},
     {-10.0, -20.0, -30.0},
     "88.0000,-30.0\n98.0000,-20.0\n108.0000,-10.0\n"},
    {"NoSweepGivesAnEmptyFile", {}, {}, ""},
};

class ScanExport : public testing::TestWithParam<ExportCase> {};

TEST_P(ScanExport, GivesTheExactBytes) {
    const ExportCase& c = GetParam();
    EXPECT_EQ(FormatScanExport(c.hz, c.db), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanExport, testing::ValuesIn(kExportCases),
                         [](const testing::TestParamInfo<ExportCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

// A locale with a decimal comma, compiled from a four-line definition into a
// folder of the test's own (LOCPATH), so no system locale has to be
// installed. Everything a formatter could take its separator from says ','
// while it is in force: the C library, the C++ global locale and the
// scanner's own process-wide separator.
class CommaLocale : public testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(m_folder.file("comma.def"), "LC_NUMERIC\n"
                                                    "decimal_point \"<U002C>\"\n"
                                                    "thousands_sep \"<U002E>\"\n"
                                                    "grouping 3;3\n"
                                                    "END LC_NUMERIC\n");
        // The definition covers LC_NUMERIC alone, so localedef has other categories to warn about;
        // -c makes it write its output despite warnings.
        const std::string command = "localedef -c -i '" + m_folder.file("comma.def") +
                                    "' -f ANSI_X3.4-1968 '" + m_folder.file("xx_COMMA") +
                                    "' >/dev/null 2>&1";
        // A result of -1 means that no child process could be started. An error exit of localedef
        // passes here and is caught by the setlocale check below, which needs LOCPATH to be set
        // first.
        ASSERT_NE(std::system(command.c_str()), -1);
        ::setenv("LOCPATH", m_folder.path().c_str(), 1);
        ASSERT_NE(std::setlocale(LC_NUMERIC, "xx_COMMA"), nullptr)
            << "localedef (package locales) could not build a comma locale";
        // Only the numeric category comes from xx_COMMA; the others stay classic.
        m_oldGlobal = std::locale::global(
            std::locale(std::locale::classic(), "xx_COMMA", std::locale::numeric));
        UseLocaleDecimalSeparator();
    }
    // TearDown also runs after a failed assertion in SetUp, so each step here must work when only
    // part of the setup was done.
    void TearDown() override {
        std::locale::global(m_oldGlobal);
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
        SetDecimalSeparator('.');
    }

private:
    test::TempFolder m_folder;
    // Starts as a copy of the global locale then in force, so TearDown restores the right one even
    // if SetUp stops before assigning it.
    std::locale m_oldGlobal;
};

TEST_F(CommaLocale, ExportKeepsItsPoints) {
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", -77.25);
    // Proves that the comma is in force. Without these two assertions the loop below could pass
    // under a point locale and show nothing.
    ASSERT_EQ(std::string(printed), "-77,2");
    ASSERT_EQ(DecimalSeparator(), ',');

    for (const ExportCase& c : kExportCases) {
        EXPECT_EQ(FormatScanExport(c.hz, c.db), c.bytes) << c.name;
    }
    EXPECT_EQ(FormatFrequencyList(std::vector<std::string>{"98500000"}), "98.5000\n");
}

struct ListCase {
    const char* name;
    std::vector<std::string> entries;
    std::string bytes;
};

// Entries are texts in Hz and are ordered and merged by value: "9999" is 0.009999 MHz, becomes
// 0.0100 and comes first, although as text it sorts last.
const ListCase kListCases[] = {
    {"MonitorEntriesInMegahertz",
     {"88000000", "98500000", "100000000", "1699999950"},
     "88.0000\n98.5000\n100.0000\n1700.0000\n"},
    {"EntriesRoundingAlikeAreListedOnce",
     {"88000049", "88000000", "88000050", "88000149"},
     "88.0000\n88.0001\n"},
    {"TextOrderBecomesNumericOrder",
     {"98500000", "100000000", "9999"},
     "0.0100\n98.5000\n100.0000\n"},
    {"EmptyList", {}, ""},
};

class FrequencyList : public testing::TestWithParam<ListCase> {};

TEST_P(FrequencyList, GivesTheExactBytes) {
    EXPECT_EQ(FormatFrequencyList(GetParam().entries), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrequencyList, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(FrequencyList, RefusesAnEntryThatIsNoFrequency) {
    EXPECT_EQ(test::ErrorText([] {
                  FormatFrequencyList(std::vector<std::string>{"88000000", "88.5 MHz"});
              }),
              "'88.5 MHz' is not a frequency in Hz");
}

// An export over an earlier one on a full disk (a file-size limit): the
// message names the file and the reason, the earlier export stays whole and
// no temporary file is left beside it.
TEST(ExportFile, FullDiskKeepsTheEarlierExport) {
    test::TempFolder folder;
    const std::string path = folder.file("scan.csv");
    test::WriteFile(path, "571.0500,-77.2\n");
    std::vector<double> hz(20000);
    std::vector<double> db(20000, -80.0);
    for (std::size_t i = 0; i < hz.size(); ++i) {
        // Bins lie 10 kHz apart, so none merge: 20000 lines of 15 bytes make 300000 bytes, well
        // over the 64 KiB limit below.
        hz[i] = 470e6 + static_cast<double>(i) * 10000.0;
    }
    const std::string content = FormatScanExport(hz, db);
    EXPECT_TRUE(test::WithFileSizeLimit(64 * 1024, [&] {
        return test::ErrorText([&] { WriteFileOrRaise(path, content); }) ==
               "Cannot write file \"" + path + "\". File too large";
    }));
    EXPECT_EQ(test::ReadFile(path), "571.0500,-77.2\n");
    EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"scan.csv"});

    // The same write succeeds without the limit, so the failure above came from the limit and not
    // from the path or the content.
    WriteFileOrRaise(path, content);
    EXPECT_EQ(test::ReadFile(path), content);
}

} // namespace
} // namespace belvane
