// The system's rtl_power measuring the virtual receiver: what a sweep of the
// FM band writes to scan.csv, the receiver failures a user meets, and
// reproducible runs.
#include "rtl_power_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Carrier {
    double hz;
    double dbfs;
};

// 88-108 MHz at "100k" gives eight 2.5 MHz hops of 32 bins of 78125 Hz. These
// carriers sit on bin centres (a rectangular window loses up to ~4 dB
// between bins), away from each hop's centre bin (rtl_power overwrites it
// with its neighbour) and from its top half-bin (which wraps round into the
// hop's first bin).
const std::vector<Carrier> kCarriers = {
    {90031250.0, -20.0},  // hop 0, bin 26
    {93781250.0, -30.0},  // hop 2, bin 10
    {99562500.0, -25.0},  // hop 4, bin 20
    {103390625.0, -35.0}, // hop 6, bin 5
    {107687500.0, -28.0}, // hop 7, bin 28
};

std::string carrierList() {
    std::string list;
    for (const auto& c : kCarriers) {
        if (!list.empty())
            list += ",";
        list += std::to_string(static_cast<long long>(c.hz)) + ":" + std::to_string(c.dbfs);
    }
    return list;
}

struct Bin {
    double hz;
    double db;
};

std::vector<Bin> bins(const std::vector<vr::Hop>& hops) {
    std::vector<Bin> out;
    for (const auto& hop : hops)
        for (size_t i = 0; i < hop.levels.size(); ++i)
            out.push_back({hop.lowHz + static_cast<double>(i) * hop.stepHz, hop.levels[i]});
    return out;
}

class RtlPowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              (std::string("vr_e2e_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(dir);
    }
    vr::ProcessResult sweep(const std::vector<std::pair<std::string, std::string>>& env,
                            const std::string& file = "scan.csv",
                            const std::vector<std::string>& moreArgs = {}) {
        std::vector<std::string> args{"-f", "88000000:108000000:100k", "-1", "-i", "1s"};
        args.insert(args.end(), moreArgs.begin(), moreArgs.end());
        args.push_back(file);
        return vr::runRtlPower(RTL_POWER_PATH, VR_LIB_DIR, args, env, dir);
    }
    fs::path dir;
};

TEST_F(RtlPowerTest, FmBandSweepShowsPeaksAtTheCarriers) {
    const auto run = sweep({{"VIRTUAL_RECEIVER_CARRIERS", carrierList()},
                            {"VIRTUAL_RECEIVER_NOISE_DBFS", "-45"},
                            {"VIRTUAL_RECEIVER_SEED", "1"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto hops = vr::readScanCsv(dir / "scan.csv");
    ASSERT_EQ(hops.size(), 8u);
    EXPECT_DOUBLE_EQ(hops.front().lowHz, 88e6);
    EXPECT_DOUBLE_EQ(hops.back().highHz, 108e6);
    const auto all = bins(hops);
    const double step = hops.front().stepHz;
    std::vector<double> levels;
    for (const auto& b : all)
        levels.push_back(b.db);
    const double noise = vr::median(levels);

    // Every bin that stands out from the noise belongs to a carrier, and the
    // strongest bin near each carrier is the carrier's own.
    std::vector<double> peakDb;
    for (const auto& c : kCarriers) {
        const Bin* best = nullptr;
        for (const auto& b : all)
            if (std::abs(b.hz - c.hz) <= 2 * step && (best == nullptr || b.db > best->db))
                best = &b;
        ASSERT_NE(best, nullptr);
        EXPECT_NEAR(best->hz, c.hz, step / 2) << "carrier " << c.hz;
        EXPECT_GT(best->db - noise, 20.0) << "carrier " << c.hz;
        peakDb.push_back(best->db);
    }
    for (const auto& b : all) {
        const bool nearCarrier =
            std::any_of(kCarriers.begin(), kCarriers.end(),
                        [&](const Carrier& c) { return std::abs(b.hz - c.hz) <= step; });
        if (!nearCarrier) {
            EXPECT_LT(b.db, noise + 6.0) << "stray level at " << b.hz;
        }
    }
    // Bin-centred carriers keep their level differences.
    for (size_t i = 1; i < kCarriers.size(); ++i) {
        EXPECT_NEAR(peakDb[i] - peakDb[0], kCarriers[i].dbfs - kCarriers[0].dbfs, 1.0)
            << "carrier " << kCarriers[i].hz;
    }
}

TEST_F(RtlPowerTest, NoReceiverMakesRtlPowerFail) {
    const auto run = sweep({{"VIRTUAL_RECEIVER_DEVICES", "0"}});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("No supported devices found."), std::string::npos) << run.output;
}

// What rtl_power shows when the receiver cannot be used: the lines librtlsdr
// and rtl_power print, whole lines as the user sees them, and the exit status.
struct Failure {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    std::vector<std::string> expectedLines;
    int exitCode;
    bool writesScan;
};

void PrintTo(const Failure& failure, std::ostream* os) {
    *os << failure.name;
}

class RtlPowerFailureTest : public RtlPowerTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(RtlPowerFailureTest, ShowsTheLinesAndExitStatusAUserSees) {
    const auto& failure = GetParam();
    const auto run = sweep(failure.env, "scan.csv", failure.args);
    EXPECT_EQ(run.exitCode, failure.exitCode) << run.output;
    for (const auto& line : failure.expectedLines)
        EXPECT_TRUE(vr::hasLine(run.output, line)) << "missing \"" << line << "\" in\n"
                                                   << run.output;
    EXPECT_EQ(fs::exists(dir / "scan.csv"), failure.writesScan);
}

const std::string kPermissionsHint =
    "Please fix the device permissions, e.g. by installing the udev rules file rtl-sdr.rules";

// rtl_power does not stop when reads fail: it reports every failed read and
// writes whatever its buffers held, and exits 0.
const Failure kFailures[] = {
    {"InUseByAnotherProgram",
     {{"VIRTUAL_RECEIVER_OPEN_ERROR", "busy"}},
     {},
     {"usb_claim_interface error -6", "Failed to open rtlsdr device #0."},
     1,
     false},
    {"NoPermissionToOpen",
     {{"VIRTUAL_RECEIVER_OPEN_ERROR", "access"}},
     {},
     {"usb_open error -3", kPermissionsHint, "Failed to open rtlsdr device #0."},
     1,
     false},
    // librtlsdr's message has no line break: rtl_power's next one joins it.
    {"DvbDriverCannotBeDetached",
     {{"VIRTUAL_RECEIVER_OPEN_ERROR", "driver"}},
     {},
     {"Detaching kernel driver failed!WARNING: Failed to set tuner gain.",
      "Error: dropped samples."},
     0,
     true},
    {"DeviceIndexThatDoesNotExist",
     {{"VIRTUAL_RECEIVER_DEVICES", "1"}},
     {"-d", "1"},
     {"Found 1 device(s):", "No matching devices found."},
     1,
     false},
    {"SecondReceiverInUse",
     {{"VIRTUAL_RECEIVER_DEVICES", "2"}, {"VIRTUAL_RECEIVER_OPEN_ERROR", "busy"}},
     {"-d", "1"},
     {"Using device 1: Virtual RTL2832U receiver", "Failed to open rtlsdr device #1."},
     1,
     false},
    {"PulledOutMidSweep",
     {{"VIRTUAL_RECEIVER_STOP_AFTER_READS", "6"}},
     {},
     {"Error: bad retune.", "Error: dropped samples."},
     0,
     true},
    {"UsbFallsBehind",
     {{"VIRTUAL_RECEIVER_SHORT_READ_EVERY", "4"}},
     {},
     {"Error: dropped samples."},
     0,
     true},
};

INSTANTIATE_TEST_SUITE_P(Receiver, RtlPowerFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RtlPowerTest, WorkingReceiverReportsNoReadErrors) {
    const auto run = sweep({{"VIRTUAL_RECEIVER_CARRIERS", carrierList()}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error:"), std::string::npos) << run.output;
}

TEST_F(RtlPowerTest, MistypedConfigurationIsReportedAndNoReceiverOffered) {
    {
        std::ofstream conf(dir / "receiver.conf");
        conf << "carrier = 98.5M -20\nnosie_dbfs = -40\n";
    }
    const auto run = sweep({{"VIRTUAL_RECEIVER_CONFIG", (dir / "receiver.conf").string()}});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("virtual receiver: " + (dir / "receiver.conf").string() +
                              ", line 2: unknown key 'nosie_dbfs'"),
              std::string::npos)
        << run.output;
}

// rtl_power repeats a short sweep until its one-second interval is over and
// writes the average; how many repeats fit depends on timing and shows in the
// sample count. Everything else must be identical for the same seed.
std::vector<vr::Hop> withoutTimingFields(std::vector<vr::Hop> hops) {
    for (auto& hop : hops) {
        hop.date.clear();
        hop.time.clear();
        hop.samples = 0;
    }
    return hops;
}

bool sameHops(const std::vector<vr::Hop>& a, const std::vector<vr::Hop>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].lowHz != b[i].lowHz || a[i].highHz != b[i].highHz || a[i].stepHz != b[i].stepHz ||
            a[i].levels != b[i].levels)
            return false;
    return true;
}

TEST_F(RtlPowerTest, DeterministicModeRepeatsTheSameSweepForTheSameSeed) {
    auto env = std::vector<std::pair<std::string, std::string>>{
        {"VIRTUAL_RECEIVER_CARRIERS", carrierList()},
        {"VIRTUAL_RECEIVER_DETERMINISTIC", "1"},
        {"VIRTUAL_RECEIVER_SEED", "42"}};
    ASSERT_EQ(sweep(env, "first.csv").exitCode, 0);
    ASSERT_EQ(sweep(env, "second.csv").exitCode, 0);
    env[2].second = "43";
    ASSERT_EQ(sweep(env, "other_seed.csv").exitCode, 0);
    const auto first = withoutTimingFields(vr::readScanCsv(dir / "first.csv"));
    const auto second = withoutTimingFields(vr::readScanCsv(dir / "second.csv"));
    const auto otherSeed = withoutTimingFields(vr::readScanCsv(dir / "other_seed.csv"));
    ASSERT_EQ(first.size(), 8u);
    EXPECT_TRUE(sameHops(first, second));
    EXPECT_FALSE(sameHops(first, otherSeed));
}

} // namespace
