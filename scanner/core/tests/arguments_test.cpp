/*
 * Checks what BuildArguments makes of a ScanSettings: one text line and the argument vector that
 * goes with it. Most tests take the same worked example, change only the controls they are about,
 * and compare the outcome, so any difference in the expected text belongs to that change. The
 * table compares the text alone; the single tests after it also look at the vector, which treats
 * blanks and overlong input differently from the text.
 */
#include "test_support.h"

#include <belvane/arguments.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

// Fields not set here keep the defaults of ScanSettings. The expected texts rely on them too:
// neither -D nor -P appears until a case switches it on.
ScanSettings WorkedExample() {
    ScanSettings s;
    s.FromMHZ = 88000000;
    s.TillMHZ = 108000000;
    s.StepSize = "100k";
    s.TunerAGC = false;
    s.Gain = 19;      // "36.4"
    // One flag per menu entry, in steps of ten: index 0 gives "-c 0%", index 2 gives "-c 20%".
    s.Crop[2] = true; // 20%
    s.PPM = 0;
    s.ChooseDongle = 0;
    return s;
}

TEST(BuildArguments, WorkedExample) {
    const ToolArguments a = BuildArguments(WorkedExample());
    EXPECT_EQ(a.text, "-f 88000000:108000000:100k -g 36.4 -c 20% -p 0 -d 0 -1 -i 1s scan.csv");
    // Range and step travel as one element joined by colons, while an option and its value are two
    // elements.
    EXPECT_EQ(a.argv,
              (std::vector<std::string>{"-f", "88000000:108000000:100k", "-g", "36.4", "-c", "20%",
                                        "-p", "0", "-d", "0", "-1", "-i", "1s", "scan.csv"}));
}

struct TextCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each edits
    // the settings it is handed.
    void (*change)(ScanSettings&);
    const char* text;
};

class ArgumentText : public testing::TestWithParam<TextCase> {};

TEST_P(ArgumentText, IsBuiltFromTheControls) {
    ScanSettings s = WorkedExample();
    GetParam().change(s);
    EXPECT_EQ(BuildArguments(s).text, GetParam().text);
}

const TextCase kTextCases[] = {
    {"AgcLeavesOutTheGain", [](ScanSettings& s) { s.TunerAGC = true; },
     "-f 88000000:108000000:100k -c 20% -p 0 -d 0 -1 -i 1s scan.csv"},
    {"Crop100PassesNinetyNine",
     [](ScanSettings& s) {
         // The worked example already has 20% set, which would add a second -c. Index 10 is passed
         // as 99%, not 100%.
         s.Crop = {};
         s.Crop[10] = true;
     },
     "-f 88000000:108000000:100k -g 36.4 -c 99% -p 0 -d 0 -1 -i 1s scan.csv"},
    {"NoCrop", [](ScanSettings& s) { s.Crop = {}; },
     "-f 88000000:108000000:100k -g 36.4 -p 0 -d 0 -1 -i 1s scan.csv"},
    {"TwoCropsInMenuOrder", [](ScanSettings& s) { s.Crop[0] = true; },
     "-f 88000000:108000000:100k -g 36.4 -c 0% -c 20% -p 0 -d 0 -1 -i 1s scan.csv"},
    {"NegativePpmAndReceiver",
     [](ScanSettings& s) {
         s.PPM = -42;
         s.ChooseDongle = 3;
     },
     "-f 88000000:108000000:100k -g 36.4 -c 20% -p -42 -d 3 -1 -i 1s scan.csv"},
    {"DirectSamplingAndPeakHold",
     [](ScanSettings& s) {
         s.DirectSampling = true;
         s.Enablepeakhold = true;
     },
     "-f 88000000:108000000:100k -g 36.4 -D -P -c 20% -p 0 -d 0 -1 -i 1s scan.csv"},
    {"GainIndexOutsideTheList", [](ScanSettings& s) { s.Gain = 29; },
     "-f 88000000:108000000:100k -g  -c 20% -p 0 -d 0 -1 -i 1s scan.csv"},
    {"StepTextPassedUnchanged", [](ScanSettings& s) { s.StepSize = "2.5k"; },
     "-f 88000000:108000000:2.5k -g 36.4 -c 20% -p 0 -d 0 -1 -i 1s scan.csv"},
    {"EmptyStepText", [](ScanSettings& s) { s.StepSize.clear(); },
     "-f 88000000:108000000: -g 36.4 -c 20% -p 0 -d 0 -1 -i 1s scan.csv"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ArgumentText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(BuildArguments, StepTextWithBlanksStaysOneArgument) {
    ScanSettings s = WorkedExample();
    s.StepSize = "100k -w /home/user/file";
    const ToolArguments a = BuildArguments(s);
    EXPECT_EQ(
        a.text,
        "-f 88000000:108000000:100k -w /home/user/file -g 36.4 -c 20% -p 0 -d 0 -1 -i 1s scan.csv");
    // As many elements as the worked example has: the blanks in the step text start no new
    // argument. The assertion also ends the test before a shorter vector could be indexed.
    ASSERT_EQ(a.argv.size(), 14U);
    EXPECT_EQ(a.argv[1], "88000000:108000000:100k -w /home/user/file");
    EXPECT_EQ(a.argv.back(), "scan.csv");
}

TEST(BuildArguments, TextIsCutTo255Characters) {
    ScanSettings s = WorkedExample();
    s.StepSize = std::string(300, '1') + "k";
    const ToolArguments a = BuildArguments(s);
    EXPECT_EQ(a.text.size(), 255U);
    // The part before the step text has 22 characters, so 233 of the 300 digits still fit and the
    // later options drop out of the text. The vector keeps the step text at full length.
    EXPECT_EQ(a.text, ("-f 88000000:108000000:" + s.StepSize).substr(0, 255));
    EXPECT_EQ(a.argv[1], "88000000:108000000:" + s.StepSize);
}

} // namespace
} // namespace belvane
