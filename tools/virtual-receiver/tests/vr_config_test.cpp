// Reading the receiver's configuration: file text, environment overrides, and
// the messages a mistake produces.
#include "vr_config.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

namespace {

// The pretend environment of these tests. It sits at namespace scope because lookup is a plain
// function with no other way to reach it, and SetUp empties it so that no test inherits another's
// variables.
std::map<std::string, std::string> g_env;

// Null means the variable is unset, which differs from one set to an empty value. The pointer
// refers into g_env, so it holds only until that entry is changed or removed.
const char* lookup(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

// Each test starts from the defaults and an empty environment, so it needs to state only what it
// changes.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_env.clear();
        vr_config_defaults(&cfg);
    }
    vr_config cfg{};
    char err[256] = {};
};

TEST_F(ConfigTest, DefaultsAreOneReceiverWithNoiseOnly) {
    EXPECT_EQ(cfg.devices, 1u);
    EXPECT_EQ(cfg.band.carrier_count, 0u);
    // The separate flag tells a seed that was not given from one given as 0; stop_after_reads_set
    // does the same for its count.
    EXPECT_EQ(cfg.band.seed_set, 0);
    EXPECT_EQ(cfg.band.deterministic, 0);
    EXPECT_DOUBLE_EQ(cfg.band.noise_dbfs, -40.0);
    EXPECT_EQ(cfg.open_error, VR_OPEN_OK);
    EXPECT_EQ(cfg.stop_after_reads_set, 0);
    EXPECT_EQ(cfg.short_read_every, 0u);
}

TEST_F(ConfigTest, FailureKeys) {
    ASSERT_EQ(vr_config_parse_text(&cfg,
                                   "open_error = busy\nstop_after_reads = 0\n"
                                   "short_read_every = 7  # now and then\n",
                                   err, sizeof err),
              0)
        << err;
    EXPECT_EQ(cfg.open_error, VR_OPEN_BUSY);
    EXPECT_EQ(cfg.stop_after_reads_set, 1) << "0 is a count: the very first read fails";
    EXPECT_EQ(cfg.stop_after_reads, 0u);
    EXPECT_EQ(cfg.short_read_every, 7u);
    // These texts are parsed over the same cfg, so each value must replace the one before. Ending
    // with none shows that an earlier error can be taken back. The missing line break at the end
    // is accepted too.
    ASSERT_EQ(vr_config_parse_text(&cfg, "open_error=access", err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.open_error, VR_OPEN_ACCESS);
    ASSERT_EQ(vr_config_parse_text(&cfg, "open_error = driver", err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.open_error, VR_OPEN_DRIVER);
    ASSERT_EQ(vr_config_parse_text(&cfg, "open_error = none", err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.open_error, VR_OPEN_OK);
}

TEST_F(ConfigTest, FailureKeysFromTheEnvironment) {
    g_env["VIRTUAL_RECEIVER_OPEN_ERROR"] = "access";
    g_env["VIRTUAL_RECEIVER_STOP_AFTER_READS"] = "120";
    g_env["VIRTUAL_RECEIVER_SHORT_READ_EVERY"] = "3";
    ASSERT_EQ(vr_config_apply_env(&cfg, lookup, err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.open_error, VR_OPEN_ACCESS);
    EXPECT_EQ(cfg.stop_after_reads_set, 1);
    EXPECT_EQ(cfg.stop_after_reads, 120u);
    EXPECT_EQ(cfg.short_read_every, 3u);
    // The words are case-sensitive: "Busy" is refused although "busy" is valid. The message puts
    // the variable's name before the text used for the file key.
    g_env["VIRTUAL_RECEIVER_OPEN_ERROR"] = "Busy";
    EXPECT_EQ(vr_config_apply_env(&cfg, lookup, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find("VIRTUAL_RECEIVER_OPEN_ERROR: open_error must be none, "
                                    "access, busy or driver"),
              std::string::npos)
        << err;
}

TEST_F(ConfigTest, FileWithCommentsBlanksAndSuffixes) {
    // Covers the layouts a hand-written file may have: comment and blank lines, a CRLF ending,
    // leading spaces, no spaces around the equals sign, a tab before the level, and a last line
    // without a line break.
    const char* text = "# demo band\n"
                       "\n"
                       "devices = 2\r\n"
                       "  seed=18446744073709551615   # largest seed\n"
                       "noise_dbfs = -52.5\n"
                       "deterministic = 1\n"
                       "carrier = 98.5M -20\n"
                       "carrier=100000000\t-33.25\n"
                       "carrier = 433.92M -60\n"
                       "carrier = 1.2G -10";
    ASSERT_EQ(vr_config_parse_text(&cfg, text, err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.devices, 2u);
    EXPECT_EQ(cfg.band.seed_set, 1);
    // The seed in the text is 2^64 - 1, which would not survive being parsed as a signed 64-bit
    // number.
    EXPECT_EQ(cfg.band.seed, UINT64_MAX);
    EXPECT_DOUBLE_EQ(cfg.band.noise_dbfs, -52.5);
    EXPECT_EQ(cfg.band.deterministic, 1);
    // Repeated carrier keys add up in file order instead of replacing each other. M multiplies by
    // a million and G by a thousand million, so 1.2G is 1200000000; without a suffix the number is
    // in Hz.
    ASSERT_EQ(cfg.band.carrier_count, 4u);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[0].freq_hz, 98.5e6);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[0].level_dbfs, -20.0);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].freq_hz, 100e6);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].level_dbfs, -33.25);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[2].freq_hz, 433.92e6);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[3].freq_hz, 1.2e9);
}

struct BadLine {
    const char* name;
    const char* text;
    const char* message; // part of the error text
};

// GoogleTest finds this overload by the argument's type and prints the row's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const BadLine& line, std::ostream* os) {
    *os << line.name;
}

class ConfigErrorTest : public ::testing::TestWithParam<BadLine> {};

// The message is searched for as a substring, so a row may give just the part it cares about. Rows
// that name a line number also check the parser's line counting.
TEST_P(ConfigErrorTest, NamesTheLineAndTheProblem) {
    vr_config cfg;
    vr_config_defaults(&cfg);
    char err[256] = {};
    EXPECT_EQ(vr_config_parse_text(&cfg, GetParam().text, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find(GetParam().message), std::string::npos) << err;
}

const BadLine kBadLines[] = {
    {"UnknownKey", "devices = 1\nnoise = -40\n", "line 2: unknown key 'noise'"},
    {"NoEquals", "carrier 98.5M -20\n", "line 1: expected key = value"},
    {"TooManyDevices", "devices = 17\n", "devices must be"},
    {"NegativeDevices", "devices = -1\n", "devices must be"},
    {"DevicesWithTrailingText", "devices = 1x\n", "devices must be"},
    {"SeedNotANumber", "seed = soon\n", "seed must be"},
    {"PositiveLevel", "carrier = 98.5M 3\n", "carrier must be"},
    {"MissingLevel", "carrier = 98.5M\n", "carrier must be"},
    {"ZeroFrequency", "carrier = 0 -20\n", "carrier must be"},
    {"FrequencyBeyondTuner", "carrier = 5G -20\n", "carrier must be"},
    {"UnknownSuffix", "carrier = 98.5X -20\n", "carrier must be"},
    {"NoiseNotANumber", "noise_dbfs = loud\n", "noise_dbfs must be"},
    {"DeterministicTwo", "deterministic = 2\n", "deterministic must be 0 or 1"},
    {"UnknownOpenError", "open_error = permission\n",
     "open_error must be none, access, busy or driver"},
    {"OpenErrorWithTrailingWord", "open_error = busy now\n", "open_error must be"},
    {"EmptyOpenError", "open_error =\n", "open_error must be"},
    {"NegativeStopAfterReads", "stop_after_reads = -1\n", "stop_after_reads must be"},
    {"FractionalShortReadEvery", "short_read_every = 2.5\n", "short_read_every must be"},
};

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigErrorTest, ::testing::ValuesIn(kBadLines),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConfigTest, TooManyCarriersIsAnError) {
    std::string text;
    // The <= makes one carrier more than the table holds: with a limit of 64, i runs from 0 to 64
    // and gives 65 lines, from 100M to 164M.
    for (int i = 0; i <= VR_MAX_CARRIERS; ++i)
        text += "carrier = " + std::to_string(100 + i) + "M -30\n";
    EXPECT_EQ(vr_config_parse_text(&cfg, text.c_str(), err, sizeof err), -1);
    EXPECT_NE(std::string(err).find("more than 64 carriers"), std::string::npos) << err;
}

TEST_F(ConfigTest, EnvironmentOverridesTheFileAndReplacesItsCarriers) {
    const auto path = std::filesystem::temp_directory_path() / "vr_config_test.conf";
    {
        // The block closes the stream, so the text is on disk before vr_config_load opens the
        // file.
        std::ofstream file(path);
        file << "devices = 3\nseed = 5\nnoise_dbfs = -50\ncarrier = 88M -20\ncarrier = 89M -20\n";
    }
    g_env["VIRTUAL_RECEIVER_CONFIG"] = path.string();
    g_env["VIRTUAL_RECEIVER_SEED"] = "9";
    g_env["VIRTUAL_RECEIVER_DETERMINISTIC"] = "1";
    // In the variable, commas separate the carriers and a colon stands between frequency and
    // level, where the file uses a space. A space after the comma is allowed.
    g_env["VIRTUAL_RECEIVER_CARRIERS"] = "101.1M:-30, 102200000:-40";
    ASSERT_EQ(vr_config_load(&cfg, lookup, err, sizeof err), 0) << err;
    std::filesystem::remove(path);
    // Devices and noise have no variable here and keep the file's values. The seed goes from 5 to
    // 9, and the two carriers of the variable replace the file's two, so the count is 2 and not 4.
    EXPECT_EQ(cfg.devices, 3u);
    EXPECT_DOUBLE_EQ(cfg.band.noise_dbfs, -50.0);
    EXPECT_EQ(cfg.band.seed, 9u);
    EXPECT_EQ(cfg.band.deterministic, 1);
    ASSERT_EQ(cfg.band.carrier_count, 2u);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[0].freq_hz, 101.1e6);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].freq_hz, 102.2e6);
    EXPECT_DOUBLE_EQ(cfg.band.carriers[1].level_dbfs, -40.0);
}

TEST_F(ConfigTest, EmptyCarrierListRemovesAllCarriers) {
    g_env["VIRTUAL_RECEIVER_CARRIERS"] = "";
    // Starting from one carrier makes the 0 below a real change, not just the default.
    cfg.band.carrier_count = 1;
    ASSERT_EQ(vr_config_apply_env(&cfg, lookup, err, sizeof err), 0) << err;
    EXPECT_EQ(cfg.band.carrier_count, 0u);
}

TEST_F(ConfigTest, BadEnvironmentValuesNameTheVariable) {
    // In turn: no level, a comma with nothing after it, a semicolon as separator, and a level
    // above 0 dBFS.
    for (const char* list : {"98.5M", "98.5M:-20,", "98.5M:-20;99M:-20", "98.5M:+5"}) {
        g_env["VIRTUAL_RECEIVER_CARRIERS"] = list;
        EXPECT_EQ(vr_config_apply_env(&cfg, lookup, err, sizeof err), -1) << list;
        EXPECT_NE(std::string(err).find("VIRTUAL_RECEIVER_CARRIERS"), std::string::npos) << err;
    }
    // Without this the last bad carrier list would still be set, and its error could be reported
    // in place of the one for the device count.
    g_env.clear();
    g_env["VIRTUAL_RECEIVER_DEVICES"] = "many";
    EXPECT_EQ(vr_config_apply_env(&cfg, lookup, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find("VIRTUAL_RECEIVER_DEVICES: devices must be"), std::string::npos)
        << err;
}

TEST_F(ConfigTest, UnreadableFileNamesThePath) {
    g_env["VIRTUAL_RECEIVER_CONFIG"] = "/nonexistent/receiver.conf";
    // A file that was asked for but cannot be read is an error; the load does not quietly carry on
    // with the defaults.
    EXPECT_EQ(vr_config_load(&cfg, lookup, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find("cannot read /nonexistent/receiver.conf"), std::string::npos)
        << err;
}

} // namespace
