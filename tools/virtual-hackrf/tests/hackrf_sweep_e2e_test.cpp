// The system's hackrf_sweep on the virtual HackRF: carriers where they belong
// in the scan.csv of a one-shot sweep, the failures a user meets with the
// lines and exit status they see, and reproducible sweeps.
#include "rtl_power_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

struct Carrier {
    double hz;
    double dbfs;
};

struct Bin {
    double centreHz;
    double db;
};

// hackrf_sweep's bin i of a row covers low + i * width to low + (i + 1) * width.
std::vector<Bin> bins(const std::vector<vr::Hop>& rows) {
    // A row starting at 2400 MHz with 1 MHz bins gives centres at 2400.5, 2401.5 and so on.
    std::vector<Bin> out;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.levels.size(); ++i)
            out.push_back({row.lowHz + (static_cast<double>(i) + 0.5) * row.stepHz, row.levels[i]});
    std::sort(out.begin(), out.end(),
              [](const Bin& a, const Bin& b) { return a.centreHz < b.centreHz; });
    return out;
}

// Writes the VIRTUAL_HACKRF_CARRIERS form, such as 2412000000:-25.000000. The frequency is cast to
// a whole number of Hz, so a fraction of one would be lost.
std::string carrierList(const std::vector<Carrier>& carriers) {
    std::string list;
    for (const auto& c : carriers) {
        if (!list.empty())
            list += ",";
        list += std::to_string(static_cast<long long>(c.hz)) + ":" + std::to_string(c.dbfs);
    }
    return list;
}

// Gives each test a directory of its own, named after the test and the process, so that tests
// running side by side do not share a scan.csv.
class HackrfSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterised tests contain slashes, which would otherwise make nested
        // directories.
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("vh_e2e_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // After a failure the directory stays, so that its scan.csv can be looked at.
        if (!HasFailure())
            fs::remove_all(dir);
    }
    // Runs a one-shot sweep: -1 goes in front of the test's arguments, and -r with the output file
    // behind them. The file name is relative to dir, where the tests then read it.
    vr::ProcessResult sweep(std::vector<std::string> args, const Env& env,
                            const std::string& file = "scan.csv") {
        args.insert(args.begin(), "-1");
        args.insert(args.end(), {"-r", file});
        return vr::runWithStandIn(HACKRF_SWEEP_PATH, VH_LIB_DIR, args, env, dir);
    }
    fs::path dir;
};

struct Band {
    const char* name;
    unsigned fromMhz, tillMhz;
    const char* binWidth;
    std::vector<Carrier> carriers;
};

// GoogleTest finds this by argument type and prints the name where it would otherwise dump the
// struct's bytes.
void PrintTo(const Band& band, std::ostream* os) {
    *os << band.name;
}

class HackrfBandTest : public HackrfSweepTest, public ::testing::WithParamInterface<Band> {};

// Checks first that the scan covers the band, then each carrier, then the bins away from them. The
// fixed seed and deterministic mode keep the noise the same from run to run, so the 15 dB margins
// do not pass or fail by chance.
TEST_P(HackrfBandTest, CarriersAppearAtTheirFrequenciesWithinOneBin) {
    const auto& band = GetParam();
    const auto run = sweep({"-f", std::to_string(band.fromMhz) + ":" + std::to_string(band.tillMhz),
                            "-w", band.binWidth},
                           {{"VIRTUAL_HACKRF_CARRIERS", carrierList(band.carriers)},
                            {"VIRTUAL_HACKRF_NOISE_DBFS", "-45"},
                            {"VIRTUAL_HACKRF_SEED", "11"},
                            {"VIRTUAL_HACKRF_DETERMINISTIC", "1"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto rows = vr::readScanCsv(dir / "scan.csv");
    // Each tuning writes two rows of 5 MHz, out of frequency order; together
    // they tile the range.
    ASSERT_EQ(rows.size(), (band.tillMhz - band.fromMhz) / 5);
    const auto all = bins(rows);
    // The width the tool wrote, which need not be the one asked for with -w.
    const double width = rows.front().stepHz;
    EXPECT_NEAR(all.front().centreHz - width / 2, band.fromMhz * 1e6, 1.0);
    EXPECT_NEAR(all.back().centreHz + width / 2, band.tillMhz * 1e6, 5.0);

    std::vector<double> levels;
    for (const auto& b : all)
        levels.push_back(b.db);
    // Carriers fill few of the bins, so the median stays at the noise level where a mean would be
    // pulled up.
    const double noise = vr::median(levels);
    for (const auto& c : band.carriers) {
        // Searches two widths either way but accepts only one, so a slightly displaced carrier
        // shows as a wrong position. 2412 MHz lies on the border of two 1 MHz bins, each centre
        // 0.5 MHz away, so either may win.
        const Bin* best = nullptr;
        for (const auto& b : all)
            if (std::abs(b.centreHz - c.hz) <= 2 * width && (best == nullptr || b.db > best->db))
                best = &b;
        // Stops the test before best is dereferenced.
        ASSERT_NE(best, nullptr) << "carrier " << c.hz;
        EXPECT_LE(std::abs(best->centreHz - c.hz), width) << "carrier " << c.hz;
        EXPECT_GT(best->db - noise, 15.0) << "carrier " << c.hz;
    }
    // Nothing stands out where there is no carrier.
    for (const auto& b : all) {
        // A carrier's power also reaches the bins next to it, so those within two widths are
        // exempt.
        const bool nearCarrier =
            std::any_of(band.carriers.begin(), band.carriers.end(),
                        [&](const Carrier& c) { return std::abs(b.centreHz - c.hz) <= 2 * width; });
        if (!nearCarrier) {
            EXPECT_LT(b.db, noise + 15.0) << "stray level at " << b.centreHz;
        }
    }
}

const Band kBands[] = {
    {"Wifi_2400_2500MHz_1MHzBins",
     2400,
     2500,
     "1000000",
     {{2412.0e6, -25.0}, {2437.5e6, -30.0}, {2462.0e6, -22.0}, {2480.3e6, -33.0}}},
    {"Uhf_100_1000MHz_100kHzBins",
     100,
     1000,
     "100000",
     {{101.1e6, -30.0},
      {433.92e6, -35.0},
      {446.00625e6, -38.0},
      {868.3e6, -33.0},
      {935.2e6, -28.0}}},
};

// The band's name becomes the end of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Bands, HackrfBandTest, ::testing::ValuesIn(kBands),
                         [](const auto& row) { return std::string(row.param.name); });

// What hackrf_sweep shows when the board cannot be used: its own lines (with
// libhackrf's error names), whole lines as the user sees them, its exit
// status, and how many rows reached scan.csv (-1: no file).
struct Failure {
    const char* name;
    Env env;
    std::vector<std::string> args;
    std::vector<std::string> expectedLines;
    int exitCode;
    // -1 where the tool fails before it creates the file, 0 where it has created it but written no
    // row. Two transfers of 16 tunings with two rows each make 64.
    int rows;
};

void PrintTo(const Failure& failure, std::ostream* os) {
    *os << failure.name;
}

class HackrfFailureTest : public HackrfSweepTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(HackrfFailureTest, ShowsTheLinesAndExitStatusAUserSees) {
    const auto& failure = GetParam();
    std::vector<std::string> args{"-f", "1:6000"};
    args.insert(args.end(), failure.args.begin(), failure.args.end());
    const auto run = sweep(args, failure.env);
    EXPECT_EQ(run.exitCode, failure.exitCode) << run.output;
    // Further output does not fail a case, as only the expected lines are looked for.
    for (const auto& line : failure.expectedLines)
        EXPECT_TRUE(vr::hasLine(run.output, line)) << "missing \"" << line << "\" in\n"
                                                   << run.output;
    if (failure.rows < 0)
        EXPECT_FALSE(fs::exists(dir / "scan.csv"));
    else
        EXPECT_EQ(vr::readScanCsv(dir / "scan.csv").size(), static_cast<size_t>(failure.rows));
}

// A transfer holds 16 tunings, each written as two rows.
const Failure kFailures[] = {
    {"NoBoard",
     {{"VIRTUAL_HACKRF_BOARDS", "0"}},
     {},
     {"hackrf_open() failed: HackRF not found (-5)"},
     1,
     -1},
    {"SerialNumberOfNoBoard",
     {{"VIRTUAL_HACKRF_BOARDS", "2"}},
     {"-d", "0002"},
     {"hackrf_open() failed: HackRF not found (-5)"},
     1,
     -1},
    {"InUseByAnotherProgram",
     {{"VIRTUAL_HACKRF_OPEN_ERROR", "busy"}},
     {},
     {"hackrf_open() failed: Resource busy (-1000)"},
     1,
     -1},
    {"UnpluggedWhileOpening",
     {{"VIRTUAL_HACKRF_OPEN_ERROR", "gone"}},
     {},
     {"hackrf_open() failed: No such device (it may have been disconnected) (-1000)"},
     1,
     -1},
    {"FirmwareWithoutSweepMode",
     {{"VIRTUAL_HACKRF_OLD_FIRMWARE", "1"}},
     {},
     {"hackrf_init_sweep() failed: feature not supported by installed firmware (-1005)"},
     1,
     0},
    // The tool stops, but reports success with the rows it had.
    {"UnpluggedMidSweep",
     {{"VIRTUAL_HACKRF_DISCONNECT_AFTER_TRANSFERS", "2"}},
     {},
     {"Exiting... hackrf_is_streaming() result: streaming stopped (-1003)"},
     0,
     64},
    {"HungMidSweep",
     {{"VIRTUAL_HACKRF_STALL_AFTER_TRANSFERS", "1"}},
     {},
     {"Couldn't transfer any data for one second.",
      "Exiting... hackrf_is_streaming() result: HACKRF_TRUE (1)"},
     1,
     32},
};

INSTANTIATE_TEST_SUITE_P(Board, HackrfFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

// Asks for board index 1 by its full serial number; it exists only because two boards are
// configured. 20 MHz is one step, and its two tunings of two rows make 4.
TEST_F(HackrfSweepTest, SecondBoardBySerialNumberSweeps) {
    const auto run = sweep({"-f", "2400:2420", "-d", "0000000000000000564841434b520001"},
                           {{"VIRTUAL_HACKRF_BOARDS", "2"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(vr::readScanCsv(dir / "scan.csv").size(), 4u);
}

TEST_F(HackrfSweepTest, MistypedConfigurationIsReportedAndNoBoardOffered) {
    {
        // The braces close the file, which writes it out before the tool reads it.
        std::ofstream conf(dir / "hackrf.conf");
        conf << "carrier = 2412M -20\nbord = 1\n";
    }
    const auto run =
        sweep({"-f", "2400:2500"}, {{"VIRTUAL_HACKRF_CONFIG", (dir / "hackrf.conf").string()}});
    // The configuration message is printed while hackrf_init loads the settings; the board count
    // is then 0, so opening fails too and both lines are expected.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(vr::hasLine(run.output, "virtual HackRF: " + (dir / "hackrf.conf").string() +
                                            ", line 2: unknown key 'bord'"))
        << run.output;
    EXPECT_TRUE(vr::hasLine(run.output, "hackrf_open() failed: HackRF not found (-5)"))
        << run.output;
}

// Keeps the levels alone, as the tool's rows also carry the date and time, which differ between
// runs.
std::vector<std::vector<double>> levelsOf(const fs::path& file) {
    std::vector<std::vector<double>> out;
    for (const auto& row : vr::readScanCsv(file))
        out.push_back(row.levels);
    return out;
}

TEST_F(HackrfSweepTest, DeterministicModeRepeatsTheSameSweepForTheSameSeed) {
    Env env{{"VIRTUAL_HACKRF_CARRIERS", "2437M:-25"},
            {"VIRTUAL_HACKRF_DETERMINISTIC", "1"},
            {"VIRTUAL_HACKRF_SEED", "42"}};
    ASSERT_EQ(sweep({"-f", "2400:2500"}, env, "first.csv").exitCode, 0);
    ASSERT_EQ(sweep({"-f", "2400:2500"}, env, "second.csv").exitCode, 0);
    // Entry 2 is VIRTUAL_HACKRF_SEED, so the order of the entries in env matters.
    env[2].second = "43";
    ASSERT_EQ(sweep({"-f", "2400:2500"}, env, "other_seed.csv").exitCode, 0);
    const auto first = levelsOf(dir / "first.csv");
    // 100 MHz in rows of 5 MHz makes 20. Without this check two empty files would count as equal.
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(levelsOf(dir / "second.csv"), first);
    EXPECT_NE(levelsOf(dir / "other_seed.csv"), first);
}

} // namespace
