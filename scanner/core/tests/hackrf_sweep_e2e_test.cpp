// The scanner core with the system's hackrf_sweep on the virtual HackRF: a
// program folder holds the demo's hackrf_sweep launcher, a copy of the
// virtual board's library and its configuration. A sweep from the settings
// to the monitor list, and what reaches the user when the board cannot be
// used.
#include "test_support.h"

#include <belvane/hackrf_sweep.h>
#include <belvane/peaks.h>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

class HackrfProgramFolder : public testing::Test {
protected:
    // hackrf_sweep inherits the environment: the board hears only the
    // folder's configuration.
    static void SetUpTestSuite() { test::UnsetVariablesStartingWith("VIRTUAL_HACKRF_"); }

    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy_file(HACKRF_LAUNCHER, folder.file("hackrf_sweep"));
        fs::create_directory(folder.path() / "lib");
        fs::copy_file(VIRTUAL_HACKRF_LIB, folder.path() / "lib" / "libhackrf.so.0");
    }

    // The board hears `band` (lines of the virtual HackRF's configuration).
    void configure(const std::string& band) {
        test::WriteFile(folder.file("virtual-hackrf.conf"), "seed = 7\nnoise_dbfs = -45\n" + band);
    }

    // One sweep through the core as the windows run it: the tool, then the
    // reading, the arrays and the peaks. Returns the monitor list.
    std::vector<std::string> sweep(const ScanSettings& settings) {
        const SweepRequest request = CheckHackrfSettings(settings);
        RunHackrfSweep(folder.folder(), BuildHackrfArguments(settings).argv, RunControl{});
        const int highIndex =
            ReadHackrfSweep(list, folder.folder(), request, settings.HackRFSweeps);
        SizeArrays(arrays, highIndex);
        ParseLevels(list, highIndex, arrays);
        MonitorList monitor;
        FindPeaks(arrays, settings.FromMHZ, settings.TillMHZ, settings.StepSize, monitor);
        return monitor.numericOrder();
    }

    test::TempFolder folder;
    LevelTexts list;
    SweepArrays arrays;
};

ScanSettings HackRF(std::int32_t fromHz, std::int32_t tillHz, const char* step) {
    ScanSettings s;
    s.Receiver = kReceiverHackRF;
    s.FromMHZ = fromHz;
    s.TillMHZ = tillHz;
    s.StepSize = step;
    return s;
}

// The range is no whole number of 20 MHz steps and its ends are no whole
// MHz: the bins hackrf_sweep adds beyond them are cut off, and of the
// averaged noise floor no bump passes for a peak.
TEST_F(HackrfProgramFolder, MonitorListHoldsTheCarriersWithinOneStep) {
    configure("carrier = 402.3M -30\ncarrier = 433.92M -40\ncarrier = 446.1M -35\n");
    const ScanSettings settings = HackRF(400500000, 447300000, "100k");
    const std::vector<std::string> monitor = sweep(settings);
    EXPECT_EQ(arrays.HighIndex + 1, 477); // 46.8 MHz in bins of 98039.22 Hz
    const double carriers[] = {402.3e6, 433.92e6, 446.1e6};
    ASSERT_EQ(monitor.size(), std::size(carriers)) << testing::PrintToString(monitor);
    for (std::size_t i = 0; i < monitor.size(); ++i) {
        EXPECT_LE(std::abs(std::stod(monitor[i]) - carriers[i]), 100000.0) << monitor[i];
    }
}

// The tool's single FFTs unaveraged: the noise floor varies so much from
// bin to bin that its bumps pass for peaks, which is why a sweep averages
// passes by default.
TEST_F(HackrfProgramFolder, OnePassLeavesNoiseBumpsAsPeaks) {
    configure("carrier = 402.3M -30\n");
    ScanSettings settings = HackRF(400000000, 440000000, "100k");
    settings.HackRFSweeps = 1;
    EXPECT_GT(sweep(settings).size(), 10U);
}

struct FailureCase {
    const char* name;
    const char* band;        // configuration of the virtual HackRF
    const char* serial;      // the serial number setting
    std::int32_t tillHz;     // end of the range from 1 MHz
    const char* line;        // what the message says after the program
    const char* adviceHolds; // a piece of the advice that follows
};

class HackrfFailures : public HackrfProgramFolder,
                       public testing::WithParamInterface<FailureCase> {};

TEST_P(HackrfFailures, ReachTheUserWithTheToolsLineAndAdvice) {
    const FailureCase& c = GetParam();
    configure(c.band);
    ScanSettings settings = HackRF(1000000, c.tillHz, "1M");
    settings.HackRFSweeps = 1;
    settings.HackRFSerial = c.serial;
    const std::string message = test::ErrorText([&] { sweep(settings); });
    EXPECT_EQ(message.substr(0, message.find('\n')),
              "\"" + folder.file("hackrf_sweep") + "\" " + c.line);
    EXPECT_NE(message.find(c.adviceHolds, message.find('\n')), std::string::npos) << message;
    EXPECT_EQ(list.count(), 0U);
}

// tools/virtual-hackrf/README.md, "Boards that cannot be used".
const FailureCase kFailureCases[] = {
    {"NoBoard", "boards = 0\n", "", 100000000,
     "exited with status 1: hackrf_open() failed: HackRF not found (-5)", "plugdev"},
    {"NoBoardWithThatSerial", "boards = 1\n", "b520005", 100000000,
     "exited with status 1: hackrf_open() failed: HackRF not found (-5)", "serial number"},
    {"InUse", "open_error = busy\n", "", 100000000,
     "exited with status 1: hackrf_open() failed: Resource busy (-1000)", "another program"},
    {"GoneWhileOpening", "open_error = gone\n", "", 100000000,
     "exited with status 1: hackrf_open() failed: No such device (it may have been "
     "disconnected) (-1000)",
     "USB cable"},
    {"FirmwareWithoutSweeps", "old_firmware = 1\n", "", 100000000,
     "exited with status 1: hackrf_init_sweep() failed: feature not supported by installed "
     "firmware (-1005)",
     "hackrf_spiflash"},
    // hackrf_sweep ends with status 0 and the rows of one transfer.
    {"UnpluggedMidSweep", "disconnect_after_transfers = 1\n", "", 2000000000,
     "failed: Exiting... hackrf_is_streaming() result: streaming stopped (-1003)", "unplugged"},
    {"Hung", "stall_after_transfers = 1\n", "", 2000000000,
     "exited with status 1: Couldn't transfer any data for one second.", "unplug it"},
};

INSTANTIATE_TEST_SUITE_P(Boards, HackrfFailures, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The serial number reaches hackrf_sweep: the second board's is found only
// when there is a second board.
TEST_F(HackrfProgramFolder, SecondBoardBySerialNumber) {
    ScanSettings settings = HackRF(410000000, 430000000, "1M");
    settings.HackRFSerial = "564841434b520001";
    configure("boards = 1\ncarrier = 420M -30\n");
    EXPECT_NE(test::ErrorText([&] { sweep(settings); }).find("HackRF not found"),
              std::string::npos);
    configure("boards = 2\ncarrier = 420M -30\n");
    const std::vector<std::string> monitor = sweep(settings);
    ASSERT_EQ(monitor.size(), 1U);
    EXPECT_LE(std::abs(std::stod(monitor[0]) - 420e6), 1e6) << monitor[0];
}

} // namespace
} // namespace belvane
