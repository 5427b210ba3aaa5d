/*
 * Checks, without a radio, how the core drives hackrf_sweep, from the user's settings to the
 * levels read back or the message shown on failure. Settings become an argument list and a checked
 * range; the rows of scan.csv are sorted, cropped and averaged, then read as one run of levels.
 * Running the tool is tried with a test program copied under its name and steered by FAKE_
 * environment variables. The last tables decide which printed lines count as a cause of failure
 * and which advice goes with them. The sample rows kA to kD serve the arranging, reading and
 * running tests alike, so a change to one shifts expectations in each of these.
 */
#include "models.h"
#include "test_support.h"

#include <belvane/device_advice.h>
#include <belvane/hackrf_sweep.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;
using test::ScopedEnv;

// Works for a case struct with a `name` member. GoogleTest wants these names unique within a suite
// and made of letters, digits and underscores, so a case name cannot hold blanks or dashes.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& caseInfo) {
    return caseInfo.param.name;
}

// ------------------------------------------------------------ arguments

ScanSettings HackRF() {
    // The base settings the cases start from. The frequencies are in Hz although the members say
    // MHZ. Gains, amplifier, sweep count and serial number keep their defaults, which the expected
    // texts show as -l 16, -g 20, -a 0, -N 32 and no -d; changing a default changes these texts.
    ScanSettings s;
    s.Receiver = kReceiverHackRF;
    s.FromMHZ = 88000000;
    s.TillMHZ = 108000000;
    s.StepSize = "100k";
    return s;
}

// The text and the vector come from one call and must agree: the vector is what the tool is
// started with, with each option and its value as separate elements.
TEST(BuildHackrfArguments, FromPieces) {
    const ToolArguments a = BuildHackrfArguments(HackRF());
    EXPECT_EQ(a.text, "-f 88:108 -w 100000 -l 16 -g 20 -a 0 -N 32 -r scan.csv");
    EXPECT_EQ(a.argv, (std::vector<std::string>{"-f", "88:108", "-w", "100000", "-l", "16", "-g",
                                                "20", "-a", "0", "-N", "32", "-r", "scan.csv"}));
}

struct ArgumentCase {
    const char* name;
    // Applied to fresh base settings, so a case states only its difference. A plain function
    // pointer takes only lambdas without captures.
    void (*change)(ScanSettings&);
    const char* text;
};

class HackrfArgumentText : public testing::TestWithParam<ArgumentCase> {};

TEST_P(HackrfArgumentText, IsBuiltFromTheSettings) {
    ScanSettings s = HackRF();
    // The base settings are built anew for each case, so no change leaks into the next one.
    GetParam().change(s);
    EXPECT_EQ(BuildHackrfArguments(s).text, GetParam().text);
}

// The texts are compared whole, so the order of the options counts as well: -d stands between -a
// and -N, and a single sweep gives -1 in place of -N.
const ArgumentCase kArgumentCases[] = {
    {"RangeWidenedToWholeMegahertz",
     [](ScanSettings& s) {
         // The tool is given whole megahertz, so the start is rounded down and the end up:
         // 88999999 Hz gives 88 and 107000001 Hz gives 108. Rounding to the nearest would give
         // 89:107 and lose the edges of the range.
         s.FromMHZ = 88999999;
         s.TillMHZ = 107000001;
     },
     "-f 88:108 -w 100000 -l 16 -g 20 -a 0 -N 32 -r scan.csv"},
    {"MegahertzStepInHz", [](ScanSettings& s) { s.StepSize = "1M"; },
     "-f 88:108 -w 1000000 -l 16 -g 20 -a 0 -N 32 -r scan.csv"},
    {"StepInPlainHz", [](ScanSettings& s) { s.StepSize = "2445"; },
     "-f 88:108 -w 2445 -l 16 -g 20 -a 0 -N 32 -r scan.csv"},
    {"GainsAndAmplifier",
     [](ScanSettings& s) {
         s.HackRFLna = 40;
         // A gain of 0 is a real setting and must appear as -g 0, not be taken for "not set".
         s.HackRFVga = 0;
         s.HackRFAmp = true;
     },
     "-f 88:108 -w 100000 -l 40 -g 0 -a 1 -N 32 -r scan.csv"},
    {"OneSweepAsTheToolsOneShot", [](ScanSettings& s) { s.HackRFSweeps = 1; },
     "-f 88:108 -w 100000 -l 16 -g 20 -a 0 -1 -r scan.csv"},
    {"SerialNumber", [](ScanSettings& s) { s.HackRFSerial = "564841434b520001"; },
     "-f 88:108 -w 100000 -l 16 -g 20 -a 0 -d 564841434b520001 -N 32 -r scan.csv"},
    // The options of an RTL2832U do not reach hackrf_sweep.
    {"RtlOptionsLeftOut",
     [](ScanSettings& s) {
         // Each of these is set to something noticeable, yet the expected text is that of the
         // untouched base settings.
         s.TunerAGC = true;
         s.DirectSampling = true;
         s.Enablepeakhold = true;
         s.Crop[3] = true;
         s.PPM = 12;
         s.ChooseDongle = 2;
     },
     "-f 88:108 -w 100000 -l 16 -g 20 -a 0 -N 32 -r scan.csv"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HackrfArgumentText, testing::ValuesIn(kArgumentCases),
                         CaseName<ArgumentCase>);

// --------------------------------------------------------------- checks

struct CheckCase {
    const char* name;
    void (*change)(ScanSettings&);
    // Compared in full, so rewording a message in the core means changing it here too.
    const char* message; // empty: the settings pass
};

class HackrfChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(HackrfChecks, RefuseWhatHackrfSweepWouldNotTake) {
    ScanSettings s = HackRF();
    GetParam().change(s);
    const std::string message = GetParam().message;
    // A passing case also checks that the request keeps the range in exact Hz. The widening to
    // whole megahertz belongs to the arguments only; the request's ends are what the rows are
    // later cropped to.
    if (message.empty()) {
        const SweepRequest request = CheckHackrfSettings(s);
        EXPECT_EQ(request.fromHz, s.FromMHZ);
        EXPECT_EQ(request.tillHz, s.TillMHZ);
    } else {
        EXPECT_EQ(test::ErrorText([&] { CheckHackrfSettings(s); }), message);
    }
}

// Limits are tried from both sides: 2445 and 5M pass, 2k and 5001k do not. RangeBackwards has
// equal ends, so an empty range is refused as well. Gains of 48 and -8 dB are multiples of 8 and
// fail on the limits alone, while 13 fails on the step. A serial number may have 32 digits, in
// upper or lower case, but not 33, and a blank in it is refused, so it cannot bring further
// options along.
const CheckCase kCheckCases[] = {
    {"Defaults", [](ScanSettings&) {}, ""},
    {"SmallestBinWidth", [](ScanSettings& s) { s.StepSize = "2445"; }, ""},
    {"LargestBinWidth", [](ScanSettings& s) { s.StepSize = "5M"; }, ""},
    {"BinWidthBelowTheTools", [](ScanSettings& s) { s.StepSize = "2k"; },
     "Invalid step \"2k\": use a whole number of Hz from 2445 to 5M, with an optional k or M "
     "(for example 100k)"},
    {"BinWidthAboveTheTools", [](ScanSettings& s) { s.StepSize = "5001k"; },
     "Invalid step \"5001k\": use a whole number of Hz from 2445 to 5M, with an optional k or M "
     "(for example 100k)"},
    {"RangeBackwards", [](ScanSettings& s) { s.TillMHZ = 88000000; },
     "Invalid range: the start 88000000 Hz must be below the end 88000000 Hz"},
    {"HighestGains",
     [](ScanSettings& s) {
         // The top of both ranges: 40 is a multiple of 8 and 62 a multiple of 2, so the limits
         // themselves must be accepted.
         s.HackRFLna = 40;
         s.HackRFVga = 62;
     },
     ""},
    {"LnaBetweenSteps", [](ScanSettings& s) { s.HackRFLna = 13; },
     "Invalid LNA gain 13 dB: the HackRF takes 0 to 40 dB in steps of 8 dB"},
    {"LnaAboveForty", [](ScanSettings& s) { s.HackRFLna = 48; },
     "Invalid LNA gain 48 dB: the HackRF takes 0 to 40 dB in steps of 8 dB"},
    {"NegativeLna", [](ScanSettings& s) { s.HackRFLna = -8; },
     "Invalid LNA gain -8 dB: the HackRF takes 0 to 40 dB in steps of 8 dB"},
    {"OddVga", [](ScanSettings& s) { s.HackRFVga = 21; },
     "Invalid VGA gain 21 dB: the HackRF takes 0 to 62 dB in steps of 2 dB"},
    {"VgaAboveSixtyTwo", [](ScanSettings& s) { s.HackRFVga = 64; },
     "Invalid VGA gain 64 dB: the HackRF takes 0 to 62 dB in steps of 2 dB"},
    {"OneSweep", [](ScanSettings& s) { s.HackRFSweeps = 1; }, ""},
    {"MostSweeps", [](ScanSettings& s) { s.HackRFSweeps = 256; }, ""},
    {"NoSweep", [](ScanSettings& s) { s.HackRFSweeps = 0; },
     "Invalid number of HackRF sweeps to average: 0; use 1 to 256"},
    {"TooManySweeps", [](ScanSettings& s) { s.HackRFSweeps = 257; },
     "Invalid number of HackRF sweeps to average: 257; use 1 to 256"},
    // The RTL2832U's gain list does not apply.
    {"RtlGainOutsideItsList", [](ScanSettings& s) { s.Gain = 99; }, ""},
    {"LastDigitsOfASerial", [](ScanSettings& s) { s.HackRFSerial = "B520001"; }, ""},
    {"WholeSerial", [](ScanSettings& s) { s.HackRFSerial = "0000000000000000564841434b520001"; },
     ""},
    {"SerialWithABlank", [](ScanSettings& s) { s.HackRFSerial = "0001 -r /tmp/x"; },
     "Invalid HackRF serial number \"0001 -r /tmp/x\": use the hexadecimal digits hackrf_info "
     "shows (or their last few), or leave it empty for the first HackRF"},
    {"SerialTooLong", [](ScanSettings& s) { s.HackRFSerial = std::string(33, '0'); },
     "Invalid HackRF serial number \"000000000000000000000000000000000\": use the hexadecimal "
     "digits hackrf_info shows (or their last few), or leave it empty for the first HackRF"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HackrfChecks, testing::ValuesIn(kCheckCases), CaseName<CheckCase>);

// ------------------------------------------------- sorting and cropping

// A row as hackrf_sweep writes it: 1 MHz bins.
std::string Row(std::int64_t lowMHz, std::string_view levels) {
    // 64 bits are needed: 2400 MHz is 2400000000 Hz, beyond the 2147483647 a 32-bit integer holds.
    const std::int64_t low = lowMHz * 1000000;
    // The upper end is fixed at 5 MHz above the lower one, which fits five levels. Given fewer
    // levels, the row still claims 5 MHz. Every row carries the same date and time, so the rows of
    // two passes differ only in their levels.
    return "2024-05-01, 12:00:00.123456, " + std::to_string(low) + ", " +
           std::to_string(low + 5000000) + ", 1000000.00, 20, " + std::string(levels) + "\n";
}

// One tuning of hackrf_sweep's 20 MHz steps writes f..f+5 and f+10..f+15
// MHz, the next f+5..f+10 and f+15..f+20.
const std::string kA = Row(2400, "-10, -11, -12, -13, -14");
// The tens digit of a level tells its row and the units digit its bin, so an expected list shows
// at once where a level came from: -32 is the third bin of the row at 2410 MHz.
const std::string kB = Row(2410, "-30, -31, -32, -33, -34");
const std::string kC = Row(2405, "-20, -21, -22, -23, -24");
const std::string kD = Row(2415, "-40, -41, -42, -43, -44");
// File order is 2400, 2410, 2405, 2415 MHz, so sorting by frequency takes the lines as 1, 3, 2, 4.
// These strings are built at start-up in the order they are defined, so they must stay above the
// tables that use them.
const std::string kSweep = kA + kB + kC + kD;

struct ArrangeCase {
    const char* name;
    std::string file;
    std::int64_t fromHz;
    std::int64_t tillHz;
    std::string text;
    std::vector<std::size_t> fileLines;
};

class ArrangeRows : public testing::TestWithParam<ArrangeCase> {};

// Text and line numbers are checked together, because a row that is moved, dropped or merged must
// take its line number along.
TEST_P(ArrangeRows, SortsAndCrops) {
    const ArrangeCase& c = GetParam();
    const ArrangedRows arranged = ArrangeHackrfRows(c.file, c.fromHz, c.tillHz);
    EXPECT_EQ(arranged.text, c.text);
    EXPECT_EQ(arranged.fileLines, c.fileLines);
}

// A cropped row gets new ends to match its remaining bins: from 2402 MHz on, the row at 2400 loses
// two bins and starts at 2402000000 with -12. Averages divide by the number of passes, those
// without power included: -12 dB with one -inf halves to -15.01, and -10 dB with two of them falls
// to a third, -14.77. Averaged levels are written anew with two decimals, while a row with a
// single pass keeps its text. With bins of 98039.22 Hz the new ends are rounded to whole Hz,
// 100098039.22 becoming 100098039.
const ArrangeCase kArrangeCases[] = {
    {"OneSweepSortedByLow", kSweep, 2400000000, 2420000000, kA + kC + kB + kD, {1, 3, 2, 4}},
    {"BinsOutsideTheRangeGo",
     kSweep,
     2402000000,
     2417500000,
     "2024-05-01, 12:00:00.123456, 2402000000, 2405000000, 1000000.00, 20, -12, -13, -14\n" + kC +
         kB +
         "2024-05-01, 12:00:00.123456, 2415000000, 2418000000, 1000000.00, 20, -40, -41, -42\n",
     {1, 3, 2, 4}},
    // A bin stays when its centre lies within the range, edges included.
    {"BinCentreOnTheEdgeStays", kA, 2400500000, 2404500000, kA, {1}},
    {"BinCentreJustOutsideGoes",
     kA,
     2400500001,
     2404499999,
     "2024-05-01, 12:00:00.123456, 2401000000, 2404000000, 1000000.00, 20, -11, -12, -13\n",
     {1}},
    {"RowsOutsideTheRangeGo",
     kSweep,
     2400000000,
     2409000000,
     kA + "2024-05-01, 12:00:00.123456, 2405000000, 2409000000, 1000000.00, 20, -20, -21, -22, "
          "-23\n",
     {1, 3}},
    // Two passes over the band: each hop's levels are averaged in power
    // (-10 and -20 dB give -12.60 dB; -inf counts as no power).
    {"PassesAveraged",
     kA + kB + Row(2400, "-20, -21, -inf, -13, -inf") + kB,
     2400000000,
     2415000000,
     "2024-05-01, 12:00:00.123456, 2400000000, 2405000000, 1000000.00, 20, -12.60, -13.60, "
     "-15.01, -13.00, -17.01\n"
     "2024-05-01, 12:00:00.123456, 2410000000, 2415000000, 1000000.00, 20, -30.00, -31.00, "
     "-32.00, -33.00, -34.00\n",
     {1, 2}},
    {"PassesWithoutPowerStayWithout",
     kA + Row(2400, "-inf, -inf, -inf, -inf, -inf") + Row(2400, "-inf, -inf, -inf, -inf, -inf"),
     2400000000,
     2405000000,
     "2024-05-01, 12:00:00.123456, 2400000000, 2405000000, 1000000.00, 20, -14.77, -15.77, "
     "-16.77, -17.77, -18.77\n",
     {1}},
    // The reading then fails on the text as it would without averaging.
    {"LevelThatIsNoNumberStays",
     kA + Row(2400, "-20, x, -22, -23, -24"),
     2400000000,
     2405000000,
     "2024-05-01, 12:00:00.123456, 2400000000, 2405000000, 1000000.00, 20, -12.60,  x, -14.60, "
     "-15.60, -16.60\n",
     {1}},
    // An empty level is no number either: averaged as no power it would
    // pass as "-inf" (found by the fuzz target).
    {"EmptyLevelStaysEmpty",
     kA + Row(2400, "-20,, -22, -23, -24"),
     2400000000,
     2405000000,
     "2024-05-01, 12:00:00.123456, 2400000000, 2405000000, 1000000.00, 20, -12.60, , -14.60, "
     "-15.60, -16.60\n",
     {1}},
    {"PassWithOtherLevelCountStaysApart",
     kA + Row(2400, "-20, -21"),
     2400000000,
     2405000000,
     kA + Row(2400, "-20, -21"),
     {1, 2}},
    {"LineWithoutHopFirst",
     kA + "a line of no sweep\n" + kC,
     2400000000,
     2410000000,
     "a line of no sweep\n" + kA + kC,
     {2, 1, 3}},
    {"EmptyLinesAndCarriageReturnsGo", kC + "\r\n\n" + kA, 2400000000, 2410000000, kA + kC, {4, 1}},
    {"ByteOrderMarkGoes", "\xEF\xBB\xBF" + kA, 2400000000, 2405000000, kA, {1}},
    // hackrf_sweep ends every row with a line break: without one the file
    // stops inside the row, which stays last as it stands, averaged with
    // nothing, for the completeness check to name.
    {"LastRowWithoutLineBreak",
     kB + kA.substr(0, kA.size() - 1),
     2400000000,
     2415000000,
     kB + kA.substr(0, kA.size() - 1),
     {1, 2}},
    {"PassCutInsideALevelJoinsNoAverage",
     kA + kB + kA.substr(0, kA.size() - 2),
     2400000000,
     2415000000,
     kA + kB + kA.substr(0, kA.size() - 2),
     {1, 2, 3}},
    // Bins narrower than -w asked for: 100000 gives 98039.22 Hz.
    {"FractionalBinWidth",
     "d, t, 100000000, 100490196, 98039.22, 20, -1, -2, -3, -4, -5\n",
     100100000,
     100400000,
     "d, t, 100098039, 100392157, 98039.22, 20, -2, -3, -4\n",
     {1}},
    {"EmptyFile", "", 2400000000, 2420000000, "", {}},
};

INSTANTIATE_TEST_SUITE_P(Files, ArrangeRows, testing::ValuesIn(kArrangeCases),
                         CaseName<ArrangeCase>);

// ------------------------------------------------------------- reading

class HackrfScanFile : public testing::Test {
protected:
    // Puts the text where the tool would have left its output and reads it back into `list`. The
    // file name must stay scan.csv, the name given to the tool with -r.
    int read(const std::string& file) {
        test::WriteFile(folder.file("scan.csv"), file);
        return ReadHackrfSweep(list, folder.folder(), request);
    }

    test::TempFolder folder;
    LevelTexts list;
    // 2402 to 2417.5 MHz, the 15.5 MHz the error messages below speak of, in bins of 1 MHz as Row
    // writes them. Both ends fall inside a row, so each reading also goes through the cropping.
    SweepRequest request{2402000000, 2417500000, 1000000};
};

TEST_F(HackrfScanFile, LevelsInFrequencyOrderWithinTheRange) {
    // The result is the highest index, not the count: 3 + 5 + 5 + 3 levels remain after cropping,
    // 16 in all, numbered 0 to 15.
    EXPECT_EQ(read(kSweep), 15);
    EXPECT_EQ(test::Items(list),
              (std::vector<std::string>{"-12", "-13", "-14", "-20", "-21", "-22", "-23", "-24",
                                        "-30", "-31", "-32", "-33", "-34", "-40", "-41", "-42"}));
}

// The rows of hackrf_sweep's first transfer of a sweep: a gap at the
// second row, which is the file's line 2.
TEST_F(HackrfScanFile, GapNamesTheFilesLine) {
    // Without kC nothing covers 2405 to 2410 MHz. Cropping leaves 2402 to 2405 of the first row,
    // hence 3 MHz; what lies beyond the gap is not counted.
    EXPECT_EQ(test::ErrorText([&] { read(kA + kB + kD); }),
              "hackrf_sweep wrote an incomplete sweep: 3 of 15.5 MHz (line 2 starts at 2410 MHz, "
              "after a gap from 2405 MHz)");
    // An incomplete sweep must leave no levels behind, or a caller could go on to work with part
    // of a band.
    EXPECT_EQ(list.count(), 0U);
}

// A full disk stops the second pass inside its last level: "-4" of "-44"
// must not pass for a whole sweep.
TEST_F(HackrfScanFile, FileCutInsideALevelIsIncomplete) {
    EXPECT_EQ(test::ErrorText([&] { read(kSweep + kA + kB + kC + kD.substr(0, kD.size() - 2)); }),
              "hackrf_sweep wrote an incomplete sweep: 15.5 of 15.5 MHz (the file ends inside line "
              "8)");
    EXPECT_EQ(list.count(), 0U);
}

// An existing file without rows gets a wording of its own, as there is no line to name.
TEST_F(HackrfScanFile, EmptyFileIsNoSweep) {
    EXPECT_EQ(test::ErrorText([&] { read(""); }),
              "hackrf_sweep wrote an incomplete sweep: 0 of 15.5 MHz (scan.csv holds no levels)");
}

TEST_F(HackrfScanFile, MissingFileCannotBeOpened) {
    // Calls the reader directly, since read() would create the file first.
    EXPECT_EQ(test::ErrorText([&] { ReadHackrfSweep(list, folder.folder(), request); }),
              "Cannot open file \"" + folder.file("scan.csv") + "\". No such file or directory");
}

// ------------------------------------------------------- running the tool

// What the real hackrf_sweep prints with no board, before its usage text.
constexpr const char* kNoBoard = "call hackrf_sample_rate_set(20.000 MHz)\n"
                                 "hackrf_open() failed: HackRF not found (-5)\n"
                                 "Usage:\n"
                                 "\t[-h] # this help\n"
                                 "\t-r filename # output file\n"
                                 "\n"
                                 "Output fields:\n"
                                 "\tdate, time, hz_low, hz_high, hz_bin_width, num_samples, dB, "
                                 "dB, . . .\n";

// A program folder whose hackrf_sweep is a test program. What it prints, writes and returns is set
// through FAKE_ variables, which must be in place before run() and stay so until it returns.
class HackrfSweepFolder : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(BELVANE_TEST_RTL_POWER, folder.file("hackrf_sweep"));
        // The copy has to be executable to be started, whatever permissions the built program has.
        std::filesystem::permissions(folder.file("hackrf_sweep"),
                                     std::filesystem::perms::owner_all);
    }
    // Uses the real argument builder with the base settings, so the report test below covers the
    // way from settings to process.
    RunEnd run() {
        return RunHackrfSweep(folder.folder(), BuildHackrfArguments(HackRF()).argv, RunControl{});
    }

    test::TempFolder folder;
};

TEST_F(HackrfSweepFolder, RunsInTheProgramFolderWithTheArgumentVector) {
    // Old content that differs from the new rows: the last check of this test can only hold if the
    // run replaced the file.
    test::WriteFile(folder.file("scan.csv"), "stale");
    test::WriteFile(folder.file("rows.csv"), kA);
    ScopedEnv report("FAKE_REPORT", folder.file("report.txt"));
    ScopedEnv csv("FAKE_CSV", folder.file("rows.csv"));
    // Ordinary progress lines on the error stream must not turn a good run into a failure.
    ScopedEnv lines("FAKE_STDERR", "Sweeping from 88 MHz to 108 MHz\nTotal sweeps: 1 in 0.1 "
                                   "seconds (10 sweeps/second)\nexit\n");
    EXPECT_EQ(run(), RunEnd::Finished);
    // One line per argument shows that the vector arrives unsplit and unjoined. The working
    // directory matters because scan.csv is given without a path and would otherwise land
    // elsewhere. The tool also runs in a session of its own.
    EXPECT_EQ(test::ReadFile(folder.file("report.txt")),
              "arg:-f\narg:88:108\narg:-w\narg:100000\narg:-l\narg:16\narg:-g\narg:20\narg:-a\n"
              "arg:0\narg:-N\narg:32\narg:-r\narg:scan.csv\ncwd:" +
                  folder.path().string() + "\nsession:own\n");
    EXPECT_EQ(test::ReadFile(folder.file("scan.csv")), kA);
}

TEST_F(HackrfSweepFolder, NoBoardGivesItsLineNotTheUsageText) {
    // The cause is the second line, between a progress line and the usage text. Taking simply the
    // first or the last line would show the user something useless.
    ScopedEnv lines("FAKE_STDERR", kNoBoard);
    ScopedEnv status("FAKE_STATUS", "1");
    EXPECT_EQ(test::ErrorText([&] { run(); }),
              "\"" + folder.file("hackrf_sweep") +
                  "\" exited with status 1: hackrf_open() failed: HackRF not found (-5)\n" +
                  std::string(advice::kHackrfNotFound));
}

// Unplugged mid-sweep: hackrf_sweep ends with status 0 and a partial file,
// which goes.
TEST_F(HackrfSweepFolder, StreamingStoppedWithStatusZeroIsAFailure) {
    test::WriteFile(folder.file("rows.csv"), kA);
    ScopedEnv csv("FAKE_CSV", folder.file("rows.csv"));
    // The exit status says nothing here, so the failure has to be found in the printed lines. The
    // telling one stands in the middle, followed by the usual closing lines, which must not hide
    // it.
    ScopedEnv lines("FAKE_STDERR",
                    "Stop with Ctrl-C\n\nExiting... hackrf_is_streaming() result: streaming "
                    "stopped (-1003)\nTotal sweeps: 0 in 0.05014 seconds (0.00 sweeps/second)\n"
                    "hackrf_close() done\nhackrf_exit() done\nfclose() done\nexit\n");
    EXPECT_EQ(test::ErrorText([&] { run(); }),
              "\"" + folder.file("hackrf_sweep") +
                  "\" failed: Exiting... hackrf_is_streaming() result: streaming stopped "
                  "(-1003)\n" +
                  std::string(advice::kHackrfStopped));
    // The rows written before the stop are valid in themselves; left in place, they could be taken
    // for the result of a sweep.
    EXPECT_FALSE(std::filesystem::exists(folder.file("scan.csv")));
}

// Neither place holds the tool: the program folder is empty, and PATH names another empty folder
// so that a hackrf_sweep installed on the test machine is not found. The message therefore names
// the bare program, without a folder.
TEST(RunHackrfSweep, ToolNowhereSaysToInstallHackrf) {
    test::TempFolder programFolder;
    test::TempFolder emptyFolder;
    ScopedEnv path("PATH", emptyFolder.path().string());
    EXPECT_EQ(
        test::ErrorText([&] { RunHackrfSweep(programFolder.folder(), {"-1"}, RunControl{}); }),
        "Cannot start \"hackrf_sweep\". No such file or directory\n"
        "hackrf_sweep is not installed: install Debian's hackrf package (\"sudo apt install "
        "hackrf\").");
}

// --------------------------------------------------- report lines, advice

struct LineCase {
    const char* line;
    // True for progress and usage lines, which say nothing about a cause; false for lines that may
    // be shown as the reason of a failure.
    bool report;
};

class HackrfLines : public testing::TestWithParam<LineCase> {};

// Near misses matter most here. "exit" and "Exiting..." are report lines but "exiting" is not, so
// neither a loose prefix nor ignoring case will do. The streaming result is told by its ending:
// HACKRF_TRUE is a report, "streaming stopped" a failure. An unknown line counts as no report, so
// that a new error still reaches the user.
TEST_P(HackrfLines, ReportLinesAreTold) {
    EXPECT_EQ(IsHackrfReportLine(GetParam().line), GetParam().report);
}

// What the real hackrf_sweep prints (tools/virtual-hackrf/README.md).
const LineCase kLineCases[] = {
    {"call hackrf_sample_rate_set(20.000 MHz)", true},
    {"call hackrf_baseband_filter_bandwidth_set(15.000 MHz)", true},
    {"Sweeping from 2400 MHz to 2500 MHz", true},
    {"Stop with Ctrl-C", true},
    {"Exiting...", true},
    {"Total sweeps: 1 in 0.06286 seconds (15.91 sweeps/second)", true},
    {"hackrf_close() done", true},
    {"hackrf_exit() done", true},
    {"fclose() done", true},
    {"exit", true},
    {"Usage:", true},
    {"\t[-d serial_number] # Serial number of desired HackRF", true},
    {"\t-r filename # output file", true},
    {"Output fields:", true},
    {"\tdate, time, hz_low, hz_high, hz_bin_width, num_samples, dB, dB, . . .", true},
    // A stall reports itself in the line before this one.
    {"Exiting... hackrf_is_streaming() result: HACKRF_TRUE (1)", true},
    {"Exiting... hackrf_is_streaming() result: streaming stopped (-1003)", false},
    {"hackrf_open() failed: HackRF not found (-5)", false},
    {"hackrf_init_sweep() failed: feature not supported by installed firmware (-1005)", false},
    {"Couldn't transfer any data for one second.", false},
    {"argument error: FFT bin width (-w) must be no less than 2445", false},
    {"exiting", false},
};

INSTANTIATE_TEST_SUITE_P(Lines, HackrfLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& caseInfo) {
                             // The lines hold blanks and punctuation, which a test name cannot, so
                             // the position in the table serves instead, counted from 0. Inserting
                             // a line renumbers the cases after it.
                             return std::to_string(caseInfo.index);
                         });

struct AdviceCase {
    const char* name;
    // Several lines where the situation prints several: the advice must be found whether the
    // telling line is followed by others or not.
    std::vector<std::string> lines; // what hackrf_sweep printed
    std::string_view advice;        // empty: none
};

class HackrfAdvices : public testing::TestWithParam<AdviceCase> {};

TEST_P(HackrfAdvices, FitWhatTheToolPrinted) {
    // Advice is looked up by tool name as well as by text. That is why rtl_power's "No supported
    // devices found." yields nothing when hackrf_sweep is the tool asked about.
    const std::optional<FoundAdvice> found =
        FindAdvice(kHackrfSweepName, GetParam().lines, AdviceContext{});
    // No advice found and an empty expectation compare as equal, which lets a whole sweep stand in
    // the same table as the failures.
    EXPECT_EQ(found ? found->advice : std::string_view(), GetParam().advice);
}

// The lines of each situation of tools/virtual-hackrf/README.md's table.
const AdviceCase kAdviceCases[] = {
    {"NoBoard", {"hackrf_open() failed: HackRF not found (-5)", "Usage:"}, advice::kHackrfNotFound},
    {"Busy", {"hackrf_open() failed: Resource busy (-1000)"}, advice::kHackrfBusy},
    {"GoneWhileOpening",
     {"hackrf_open() failed: No such device (it may have been disconnected) (-1000)"},
     advice::kHackrfGone},
    {"OldFirmware",
     {"hackrf_init_sweep() failed: feature not supported by installed firmware (-1005)"},
     advice::kHackrfFirmware},
    {"Unplugged",
     {"Exiting... hackrf_is_streaming() result: streaming stopped (-1003)",
      "Total sweeps: 0 in 0.05014 seconds (0.00 sweeps/second)"},
     advice::kHackrfStopped},
    {"Hung",
     {"Couldn't transfer any data for one second.",
      "Exiting... hackrf_is_streaming() result: HACKRF_TRUE (1)"},
     advice::kHackrfHung},
    {"WholeSweep",
     {"Sweeping from 2400 MHz to 2500 MHz", "Exiting...",
      "Total sweeps: 1 in 0.06286 seconds (15.91 sweeps/second)", "exit"},
     {}},
    // rtl_power's rows are rtl_power's.
    {"RtlPowersLine", {"No supported devices found."}, {}},
};

INSTANTIATE_TEST_SUITE_P(Messages, HackrfAdvices, testing::ValuesIn(kAdviceCases),
                         CaseName<AdviceCase>);

} // namespace
} // namespace belvane
