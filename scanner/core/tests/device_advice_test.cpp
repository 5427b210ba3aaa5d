/*
 * Checks how the outcome of a tool run becomes a message for the user. ToolFailureMessage gives
 * nothing for a success; otherwise it gives a first line that names the program and quotes its
 * output, followed by a line of advice when an output line is recognised. A table replays
 * rtl_power's lines through Result, and single tests cover signals, stopped runs and advice rows
 * of other tools. The last tests check the advice for a missing tool and the condition for
 * offering the demo.
 */
#include "test_support.h"

#include <belvane/device_advice.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

// The messages quote this path, whereas the bare tool name passed next to it selects the advice
// rows.
constexpr const char* kProgram = "/usr/bin/rtl_power";

// What rtl_power prints about every run once it has read its options.
const std::vector<std::string> kReport = {
    "Number of frequency hops: 8", "Dongle bandwidth: 2500000Hz", "Reporting every 1 seconds"};

struct AdviceCase {
    const char* name;
    std::vector<std::string> lines; // distinct error lines in order, as a run keeps them
    // Zero does not mean success: several cases exit with 0 and still expect a message because of
    // their lines.
    int exitStatus;
    // Changes the advice only where no receiver was found; the busy case sets it as well and keeps
    // its usual advice.
    bool demoAvailable;
    std::optional<std::string> message; // nothing: the run succeeded
};

// Fills in only what a case describes. The signal and the way the run ended keep their defaults,
// which stand for a run that ended by itself.
RunResult Result(const AdviceCase& c) {
    RunResult result;
    result.exitStatus = c.exitStatus;
    result.errorLines = c.lines;
    // The last line that is no report line, as the launcher picks it.
    for (const std::string& line : c.lines) {
        // Later lines overwrite earlier ones, so the last match stays. Many cases put the report
        // after the error; without this test "Reporting every 1 seconds" would become the last
        // line instead of, say, "No supported devices found."
        if (!IsRtlPowerReportLine(line)) {
            result.lastLine = line;
        }
    }
    return result;
}

// Takes the first list by value so that it can be extended without touching kReport. The order of
// the two lists is the order of the output: a receiver pulled out during a run has the report
// first.
std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The advice is a string_view, which has to become a string before it can be appended with +.
std::string Advised(const std::string& head, std::string_view advice) {
    return head + "\n" + std::string(advice);
}

class ToolFailure : public testing::TestWithParam<AdviceCase> {};

// The lines and exit statuses are those of the real rtl_power over Debian's
// librtlsdr (tools/virtual-receiver/README.md).
TEST_P(ToolFailure, KeepsTheToolsLineAndAddsTheFix) {
    const AdviceCase& c = GetParam();
    // Both sides are compared as optionals, so a success case fails as soon as any text is
    // returned, and a failure case fails when none is.
    EXPECT_EQ(ToolFailureMessage("rtl_power", kProgram, Result(c), {c.demoAvailable}), c.message);
}

// The quoted line is not simply the first or the last one. In PulledOutExitsWithZero "Error:
// dropped samples." comes before "Error: bad retune.", yet the latter is quoted. Only when no line
// is recognised does the message fall back to the last line, without advice, and with no output at
// all it ends after the status. A nonzero status is named in the message; with status 0 it just
// says "failed".
const AdviceCase kAdviceCases[] = {
    {"Success", With({"Found 1 device(s):", "Using device 0: Generic RTL2832U"}, kReport), 0, false,
     std::nullopt},
    {"NoReceiver", With({"No supported devices found."}, kReport), 1, false,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: No supported devices found.",
             advice::kNoReceiver)},
    {"NoReceiverFromABuildFolderPointsAtTheDemo", With({"No supported devices found."}, kReport), 1,
     true,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: No supported devices found.",
             advice::kNoReceiverDemo)},
    // The cause comes first, the line rtl_power ends with last: the advice
    // quotes the cause.
    {"BusyReceiver",
     With(
         {"Found 1 device(s):", "usb_claim_interface error -6", "Failed to open rtlsdr device #0."},
         kReport),
     1, true,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: usb_claim_interface error -6",
             advice::kBusy)},
    {"NoPermission",
     {"usb_open error -3",
      "Please fix the device permissions, e.g. by installing the udev rules file rtl-sdr.rules",
      "Failed to open rtlsdr device #0."},
     1,
     false,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: usb_open error -3", advice::kAccess)},
    {"PermissionHintAlone",
     {"Please fix the device permissions, e.g. by installing the udev rules file rtl-sdr.rules"},
     1,
     false,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: Please fix the device permissions, "
             "e.g. by installing the udev rules file rtl-sdr.rules",
             advice::kAccess)},
    {"NoSuchIndex", With({"No matching devices found."}, kReport), 1, false,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: No matching devices found.",
             advice::kNoSuchIndex)},
    {"OpenFailedWithoutCause",
     {"Failed to open rtlsdr device #1."},
     1,
     false,
     Advised("\"/usr/bin/rtl_power\" exited with status 1: Failed to open rtlsdr device #1.",
             advice::kNoSuchIndex)},
    // librtlsdr prints no line break after its message, and rtl_power exits
    // with status 0 after reading nothing.
    {"DriverNotDetachedExitsWithZero",
     With({"Detaching kernel driver failed!WARNING: Failed to set tuner gain.",
           "Error: bad retune.", "Error: dropped samples.", "User cancel, exiting..."},
          kReport),
     0, false,
     Advised("\"/usr/bin/rtl_power\" failed: Detaching kernel driver failed!WARNING: Failed to "
             "set tuner gain.",
             advice::kDriver)},
    {"PulledOutExitsWithZero",
     With(kReport, {"Tuner gain set to automatic.", "Error: dropped samples.", "Error: bad retune.",
                    "User cancel, exiting..."}),
     0, false, Advised("\"/usr/bin/rtl_power\" failed: Error: bad retune.", advice::kUsbDropped)},
    {"FallingBehindExitsWithZero", With(kReport, {"Error: dropped samples."}), 0, false,
     Advised("\"/usr/bin/rtl_power\" failed: Error: dropped samples.", advice::kUsbDropped)},
    {"UnknownFailureKeepsTheLastLine",
     {"something new went wrong"},
     2,
     false,
     "\"/usr/bin/rtl_power\" exited with status 2: something new went wrong"},
    {"FailureWithoutOutput", {}, 3, false, "\"/usr/bin/rtl_power\" exited with status 3"},
};

INSTANTIATE_TEST_SUITE_P(RtlPower, ToolFailure, testing::ValuesIn(kAdviceCases),
                         [](const testing::TestParamInfo<AdviceCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(ToolFailure, ASignalIsAFailureWithAdviceWhereALineIsKnown) {
    RunResult result;
    // The signal takes the place of the exit status in the first line; the advice is found from
    // the error lines just as for an ordinary exit.
    result.signal = 11;
    result.errorLines = {"Error: dropped samples."};
    result.lastLine = "Error: dropped samples.";
    EXPECT_EQ(ToolFailureMessage("rtl_power", kProgram, result, {}),
              Advised("\"/usr/bin/rtl_power\" was ended by signal 11 (Segmentation fault): "
                      "Error: dropped samples.",
                      advice::kUsbDropped));
}

TEST(ToolFailure, ARunEndedByAStopIsNoFailure) {
    RunResult result;
    // The same line after an ordinary exit with status 0 counts as a failure in the table above,
    // so it is the way the run ended that silences it here.
    result.end = RunEnd::Terminated;
    result.errorLines = {"Error: dropped samples."};
    EXPECT_EQ(ToolFailureMessage("rtl_power", kProgram, result, {}), std::nullopt);
}

// Another tool's rows serve only that tool; a row added for it needs nothing
// else.
TEST(ToolFailure, RowsServeTheirOwnTool) {
    // Both rows look for the same text, so only the tool name can decide between them. They are
    // passed as the last argument and used in place of the default rows.
    const AdviceRow rows[] = {
        {"other_tool", "board gone", "Plug the board in again."},
        {"rtl_power", "board gone", "Not this one."},
    };
    RunResult result;
    // The row's text stands in the middle of the line: a row matches part of a line, and the
    // message quotes the line whole.
    result.errorLines = {"x: board gone (-5)"};
    EXPECT_EQ(ToolFailureMessage("other_tool", "/usr/bin/other_tool", result, {}, rows),
              "\"/usr/bin/other_tool\" failed: x: board gone (-5)\nPlug the board in again.");
    // No row belongs to this tool and nothing else marks the run as failed, so it counts as a
    // success despite its error line.
    EXPECT_EQ(ToolFailureMessage("third_tool", "/usr/bin/third_tool", result, {}, rows),
              std::nullopt);
}

TEST(MissingToolAdvice, NamesThePackage) {
    EXPECT_EQ(MissingToolAdvice("rtl_power"),
              "rtl_power is not installed: install Debian's rtl-sdr package (\"sudo apt "
              "install rtl-sdr\").");
    // A tool without a known package gets the plain statement and no install hint.
    EXPECT_EQ(MissingToolAdvice("unknown_tool"), "unknown_tool is not installed.");
}

TEST(DemoAvailable, OnlyInABuildFolderWithTheVirtualReceiver) {
    test::TempFolder build;
    // The program sits two levels below the build folder, and the virtual receiver's library is
    // looked for from there.
    const std::string programFolder = build.folder() + "scanner/ui/";
    std::filesystem::create_directories(programFolder);
    // The folder layout alone is not enough; the answer changes only once the library file exists.
    EXPECT_FALSE(DemoAvailable(programFolder));
    std::filesystem::create_directories(build.folder() + "tools/virtual-receiver/lib");
    test::WriteFile(build.folder() + "tools/virtual-receiver/lib/librtlsdr.so.0", "");
    EXPECT_TRUE(DemoAvailable(programFolder));
    EXPECT_FALSE(DemoAvailable(""));
    // The library is present by now, but this folder is not where the program would be, so the
    // path from it to the library does not fit.
    EXPECT_FALSE(DemoAvailable(build.folder()));
}

} // namespace
} // namespace belvane
