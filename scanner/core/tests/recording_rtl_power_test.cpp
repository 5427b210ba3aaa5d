// A recording that rtl_power wrote by itself over several sweeps, with the
// virtual receiver under the system's rtl_power: the replay finds its
// sweeps, and every sweep goes through the scan reader, the completeness
// check and the level conversion as a live one does.
#include "rtl_power_run.h"
#include "test_support.h"

#include <algorithm>
#include <belvane/recording.h>
#include <belvane/scan_file.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace belvane {
namespace {

TEST(RtlPowerRecording, ReplaysEveryIntervalAsASweep) {
    test::TempFolder folder;
    // 88-108 MHz at 100k: eight hops of 33 levels (the last bin repeated).
    // A receiver pulled out after three reads leaves every later hop at
    // -inf, as rtl_power prints a bin of no power.
    const vr::ProcessResult run = vr::runRtlPower(
        RTL_POWER_PATH, VR_LIB_DIR,
        {"-f", "88000000:108000000:100k", "-i", "1s", "-e", "3s", "recording.csv"},
        {{"VIRTUAL_RECEIVER_SEED", "7"}, {"VIRTUAL_RECEIVER_STOP_AFTER_READS", "3"}},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string text = test::ReadFile(folder.file("recording.csv"));
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    ASSERT_EQ(lines % 8, 0U) << text;
    ASSERT_GE(lines / 8, 2U) << "rtl_power wrote fewer than two sweeps in 3 s";
    ASSERT_NE(text.find(", -inf"), std::string::npos);

    RecordingReader reader(folder.file("recording.csv"));
    ASSERT_EQ(reader.sweepCount(), lines / 8);
    LevelTexts list;
    SweepArrays arrays;
    for (std::size_t i = 0; i < reader.sweepCount(); ++i) {
        const int highIndex = reader.readSweep(i, list);
        ASSERT_EQ(highIndex, 8 * 33 - 1) << "sweep " << i;
        SizeArrays(arrays, highIndex);
        ParseLevels(list, highIndex, arrays);
        EXPECT_GT(std::count(arrays.Levels.begin(), arrays.Levels.end(), -1.0), 0)
            << "sweep " << i << " lost its -inf bins";
        if (i > 0) {
            EXPECT_GT(*reader.sweep(i).seconds, *reader.sweep(i - 1).seconds);
        }
    }

    // Cut inside the last line: every sweep before the last still plays.
    test::WriteFile(folder.file("cut.csv"), text.substr(0, text.size() - 20));
    RecordingReader cut(folder.file("cut.csv"));
    ASSERT_EQ(cut.sweepCount(), reader.sweepCount());
    for (std::size_t i = 0; i + 1 < cut.sweepCount(); ++i) {
        EXPECT_EQ(cut.readSweep(i, list), 8 * 33 - 1);
    }
    EXPECT_EQ(test::ErrorText([&] { cut.readSweep(cut.sweepCount() - 1, list); }),
              "Cannot replay \"" + folder.file("cut.csv") + "\", sweep " +
                  std::to_string(cut.sweepCount()) + " of " + std::to_string(cut.sweepCount()) +
                  ": the file ends inside line " + std::to_string(lines));
}

} // namespace
} // namespace belvane
