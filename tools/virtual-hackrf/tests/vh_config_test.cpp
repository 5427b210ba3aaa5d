// Reading the virtual HackRF's configuration: its own keys, the band keys it
// shares with the virtual receiver (up to the HackRF's 7.25 GHz), the
// environment overrides and the messages a mistake produces.
#include "vh_config.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

namespace {

// The lookup function receives only a variable's name, with no context pointer, so the fake
// environment has to be a global.
std::map<std::string, std::string> g_env;

// Behaves like getenv: null when the variable is not set, but "" when it is set and empty. The
// pointer belongs to the map's string and lasts only until that entry changes or is cleared.
const char* lookup(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

class HackrfConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The map outlives each test, so variables from one test would reach the next without
        // this.
        g_env.clear();
        vh_config_defaults(&cfg);
    }
    vh_config cfg{};
    char err[256] = {};
};

TEST_F(HackrfConfigTest, DefaultsAreOneWorkingBoardWithNoiseOnly) {
    EXPECT_EQ(cfg.boards, 1u);
    EXPECT_EQ(cfg.open_error, VH_OPEN_OK);
    // A count of 0 is a valid setting, so separate flags record whether the two transfer limits
    // were given at all.
    EXPECT_EQ(cfg.disconnect_set, 0);
    EXPECT_EQ(cfg.stall_set, 0);
    EXPECT_EQ(cfg.old_firmware, 0);
    EXPECT_EQ(cfg.band.carrier_count, 0u);
    EXPECT_EQ(cfg.band.seed_set, 0);
    EXPECT_DOUBLE_EQ(cfg.band.noise_dbfs, -40.0);
}

TEST_F(HackrfConfigTest, FileWithBoardAndBandKeys) {
    // The lines also vary in form: a comment on its own line or after a value, an equals sign with
    // or without spaces, and a frequency with a suffix or in plain hertz.
    const char* text = "# two boards, the second one hangs\n"
                       "boards = 2\n"
                       "open_error = gone   # unplugged while opening\n"
                       "disconnect_after_transfers = 0\n"
                       "stall_after_transfers=40\n"
                       "old_firmware = 1\n"
                       "seed = 7\n"
                       "noise_dbfs = -45\n"
                       "deterministic = 1\n"
                       "carrier = 2.4375G -30\n"
                       "carrier = 5800000000 -25\n";
    ASSERT_EQ(vh_config_parse_text(&cfg, text, err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.boards, 2u);
    EXPECT_EQ(cfg.open_error, VH_OPEN_GONE);
    EXPECT_EQ(cfg.disconnect_set, 1) << "0 is a count: no transfer arrives";
    EXPECT_EQ(cfg.disconnect_after_transfers, 0u);
    EXPECT_EQ(cfg.stall_set, 1);
    EXPECT_EQ(cfg.stall_after_transfers, 40u);
    EXPECT_EQ(cfg.old_firmware, 1);
    EXPECT_EQ(cfg.band.seed, 7u);
    EXPECT_DOUBLE_EQ(cfg.band.noise_dbfs, -45.0);
    EXPECT_EQ(cfg.band.deterministic, 1);
    ASSERT_EQ(cfg.band.carrier_count, 2u);
    // Repeated carrier keys add up in file order. 2.4375G is read as 2437500000 Hz, and the plain
    // number gives 5.8 GHz.
    EXPECT_DOUBLE_EQ(cfg.band.carriers[0].freq_hz, 2.4375e9);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].freq_hz, 5.8e9);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].level_dbfs, -25.0);
}

struct BadLine {
    const char* name;
    const char* text;
    const char* message; // part of the error text
};

void PrintTo(const BadLine& line, std::ostream* os) {
    *os << line.name;
}

class HackrfConfigErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(HackrfConfigErrorTest, NamesTheLineAndTheProblem) {
    vh_config cfg;
    vh_config_defaults(&cfg);
    char err[256] = {};
    EXPECT_EQ(vh_config_parse_text(&cfg, GetParam().text, err, sizeof err), -1);
    // Only part of the message is compared, so the wording around it can change without breaking
    // the rows.
    EXPECT_NE(std::string(err).find(GetParam().message), std::string::npos) << err;
}

const BadLine kBadLines[] = {
    {"ReceiverKeyIsUnknownHere", "boards = 1\ndevices = 1\n", "line 2: unknown key 'devices'"},
    {"TooManyBoards", "boards = 9\n", "boards must be a whole number from 0 to 8"},
    {"ReceiverOpenError", "open_error = access\n", "open_error must be none, busy or gone"},
    {"NegativeDisconnect", "disconnect_after_transfers = -3\n",
     "disconnect_after_transfers must be a whole number"},
    {"StallWithUnit", "stall_after_transfers = 5s\n",
     "stall_after_transfers must be a whole number"},
    {"OldFirmwareTwo", "old_firmware = 2\n", "old_firmware must be 0 or 1"},
    {"CarrierBeyondTheTuner", "carrier = 7.3G -20\n", "carrier must be"},
    {"PositiveNoise", "noise_dbfs = 3\n", "noise_dbfs must be"},
};

// The row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Lines, HackrfConfigErrorTest, ::testing::ValuesIn(kBadLines),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HackrfConfigTest, EnvironmentOverridesTheFileKeyByKey) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vh_config_test_" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".conf");
    {
        // The inner braces close the stream, which writes the text to disk before vh_config_load
        // opens the file.
        std::ofstream file(path);
        // seed and noise_dbfs get no variable below, so they must keep these values. boards and
        // carrier do get one and must lose theirs.
        file << "boards = 3\nseed = 5\nnoise_dbfs = -50\ncarrier = 2412M -20\n";
    }
    g_env["VIRTUAL_HACKRF_CONFIG"] = path.string();
    g_env["VIRTUAL_HACKRF_BOARDS"] = "2";
    g_env["VIRTUAL_HACKRF_OPEN_ERROR"] = "busy";
    g_env["VIRTUAL_HACKRF_DISCONNECT_AFTER_TRANSFERS"] = "12";
    g_env["VIRTUAL_HACKRF_STALL_AFTER_TRANSFERS"] = "30";
    g_env["VIRTUAL_HACKRF_OLD_FIRMWARE"] = "0";
    g_env["VIRTUAL_HACKRF_DETERMINISTIC"] = "1";
    // In the environment, commas separate the carriers and a colon precedes the level. The list
    // replaces the file's carriers: two remain below, not three with 2412M.
    g_env["VIRTUAL_HACKRF_CARRIERS"] = "5.8G:-30, 433920000:-40";
    // The receiver's variables are not the HackRF's.
    g_env["VIRTUAL_RECEIVER_SEED"] = "99";
    ASSERT_EQ(vh_config_load(&cfg, lookup, err, sizeof err), 0) << err;
    std::filesystem::remove(path);
    EXPECT_EQ(cfg.boards, 2u);
    EXPECT_EQ(cfg.open_error, VH_OPEN_BUSY);
    EXPECT_EQ(cfg.disconnect_after_transfers, 12u);
    EXPECT_EQ(cfg.stall_after_transfers, 30u);
    // The 5 comes from the file. 99 here would mean that the receiver's variable had been read.
    EXPECT_EQ(cfg.band.seed, 5u);
    EXPECT_DOUBLE_EQ(cfg.band.noise_dbfs, -50.0);
    EXPECT_EQ(cfg.band.deterministic, 1);
    ASSERT_EQ(cfg.band.carrier_count, 2u);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[0].freq_hz, 5.8e9);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].freq_hz, 433.92e6);
}

TEST_F(HackrfConfigTest, BadEnvironmentValuesNameTheVariable) {
    // The entry before the comma is valid, so the error can only come from the empty one after it.
    g_env["VIRTUAL_HACKRF_CARRIERS"] = "2412M:-20,";
    EXPECT_EQ(vh_config_apply_env(&cfg, lookup, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find("VIRTUAL_HACKRF_CARRIERS: trailing comma"), std::string::npos)
        << err;
    // Without this the carrier list would still be set and could cause the next error instead of
    // the empty value.
    g_env.clear();
    // lookup returns "" here, not null, so the variable counts as set and its empty value is
    // refused as not being a number.
    g_env["VIRTUAL_HACKRF_STALL_AFTER_TRANSFERS"] = "";
    EXPECT_EQ(vh_config_apply_env(&cfg, lookup, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find(
                  "VIRTUAL_HACKRF_STALL_AFTER_TRANSFERS: stall_after_transfers must be"),
              std::string::npos)
        << err;
}

} // namespace
