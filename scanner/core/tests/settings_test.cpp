/*
 * Checks how LoadSettings and SaveSettings carry a ScanSettings to and from an INI file, through
 * the rows of kSettingRows. One group compares whole files and whole settings, another takes each
 * row alone against the cases written by hand, and a third feeds in odd values. The rest make
 * loading or saving fail and check both the message and that the earlier file is untouched. Saving
 * merges into the existing file, so it has to read that file first, and a file that cannot be read
 * cannot be saved over either.
 */
#include "setting_cases.h"
#include "test_support.h"

#include <algorithm>
#include <belvane/error.h>
#include <belvane/settings.h>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace belvane {
namespace {

using test::PrintTo;

// Lets a test state a settings file as one string: the text goes into a new temporary folder and
// is loaded from there.
ScanSettings LoadFromText(const std::string& text) {
    test::TempFolder folder;
    test::WriteFile(folder.file("belvane.ini"), text);
    return LoadSettings(folder.file("belvane.ini"));
}

TEST(Settings, MissingFileGivesTheDefaults) {
    test::TempFolder folder;
    const ScanSettings s = LoadSettings(folder.file("none.ini"));
    // Equality with ScanSettings() alone would still hold if a default were changed by mistake, so
    // the literal values follow.
    EXPECT_EQ(s, ScanSettings());
    EXPECT_EQ(s.FromMHZ, 64000000);
    EXPECT_EQ(s.TillMHZ, 108000000);
    EXPECT_EQ(s.StepSize, "100k");
    EXPECT_EQ(GainText(s.Gain), "0.0");
    EXPECT_EQ(s.PPM, 0);
    EXPECT_EQ(s.ChooseDongle, 0);
    EXPECT_FALSE(s.DrawMaxPower);
    EXPECT_FALSE(s.AutoAxis);
    EXPECT_TRUE(s.LeftAxis);
    EXPECT_TRUE(s.BottomAxis);
    EXPECT_EQ(s.SplitterY, 250);
    // 16711680 is 0xFF0000, the value of kColorBlue: blue is the highest of the three color bytes
    // and red, 255, the lowest.
    EXPECT_EQ(s.LevelColor, 16711680);
    EXPECT_EQ(s.MaxColor, 255);
    EXPECT_EQ(s.WFColor, 255);
    EXPECT_EQ(s.MaxDb, 0);
    EXPECT_EQ(s.MinDb, -120);
    for (const bool crop : s.Crop) {
        EXPECT_FALSE(crop);
    }
}

// Moves the members of the "App" section away from their defaults, except MaxDb and MinDb, which
// are not written, and all but one of the crops. The receiver members keep their defaults.
ScanSettings AllChanged() {
    ScanSettings s;
    s.FromMHZ = 24000000;
    s.TillMHZ = 1700000000;
    s.TunerAGC = true;
    s.DrawMaxPower = true;
    s.AutoAxis = true;
    s.LeftAxis = false;
    s.BottomAxis = false;
    s.LimitWaterFall = true;
    s.DrawTimeMarker = true;
    s.MarkPeaks = true;
    s.DirectSampling = true;
    s.Enablepeakhold = true;
    s.StepSize = "25k";
    s.Gain = 28;
    s.PPM = -57;
    s.ChooseDongle = 3;
    s.SplitterY = 333;
    s.LevelColor = 0x123456;
    s.MaxColor = 0x00FF00;
    s.WFColor = 0x008080;
    // Only one crop is set, because loading keeps a single true crop; with two set, the round trip
    // would not give back what was written.
    s.Crop[7] = true;
    return s;
}

TEST(Settings, RoundTripKeepsEveryWrittenValue) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    ScanSettings written = AllChanged();
    written.MaxDb = -10; // never written
    written.MinDb = -90;
    SaveSettings(file, written);
    ScanSettings expected = written;
    // The dB range is read from a file but not written to it, so the values set above are lost and
    // loading gives the defaults.
    expected.MaxDb = 0;
    expected.MinDb = -120;
    EXPECT_EQ(LoadSettings(file), expected);
}

TEST(Settings, WritesTheKeysInOrderWithoutTheDbRange) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    SaveSettings(file, ScanSettings());
    // Comparing the whole file fixes the order of keys and sections, the spelling of the keys and
    // the plain \n line ends of a new file. It also shows that MaxDb and MinDb are left out.
    EXPECT_EQ(test::ReadFile(file),
              "[App]\nFromMHZ=64000000\nTillMHZ=108000000\nTunerAGC=0\nDrawMax=0\nAutoAxis=0\n"
              "LeftAxis=1\nBottomAxis=1\nLimitWF=0\nDrawTime=0\nMarkPeaks=0\nDSampling=0\n"
              "EPeakHold=0\nStepSizeT=100k\nGain=0\nPPM=0\nDongle=0\nSplitterY=250\n"
              "LevelColor=16711680\nMaxColor=255\nWFColor=255\nCrop0=0\nCrop10=0\nCrop20=0\n"
              "Crop30=0\nCrop40=0\nCrop50=0\nCrop60=0\nCrop70=0\nCrop80=0\nCrop90=0\nCrop100=0\n"
              "[Receiver]\nReceiver=0\nHackRFLna=16\nHackRFVga=20\nHackRFAmp=0\nHackRFSerial="
              "\nHackRFSweeps=32\n");
}

// A file of an older version has no [Receiver] section: it loads as it did,
// with the RTL2832U, and a save adds the section after the "App" keys.
TEST(Settings, FileWithoutReceiverSectionChoosesTheRtlReceiver) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    test::WriteFile(file, "[App]\nFromMHZ=88000000\nTillMHZ=108000000\n");
    ScanSettings loaded = LoadSettings(file);
    EXPECT_EQ(loaded.Receiver, kReceiverRtlSdr);
    EXPECT_FALSE(UsesHackRF(loaded));
    loaded.Receiver = kReceiverHackRF;
    SaveSettings(file, loaded);
    const std::string text = test::ReadFile(file);
    // "Crop100=0\n" is 10 characters long, so the new section must begin directly behind the last
    // "App" key.
    EXPECT_EQ(text.find("[Receiver]\nReceiver=1\n"), text.find("Crop100=0\n") + 10);
    EXPECT_TRUE(UsesHackRF(LoadSettings(file)));
    // Only 1 chooses the HackRF.
    test::WriteFile(file, "[Receiver]\nReceiver=2\n");
    EXPECT_FALSE(UsesHackRF(LoadSettings(file)));
}

TEST(Settings, SaveKeepsOtherSectionsKeysAndTheDbRange) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    // The file mixes what a save has to respect: a comment, a foreign section with a key of the
    // same name, a section name and a key in lower case, an unknown key, and CR LF line ends.
    test::WriteFile(file,
                    "; hand-edited\r\n[Other]\r\nFromMHZ=5\r\n[app]\r\nMaxDb=-20\r\nMinDb=-100\r\n"
                    "Extra=kept\r\nfrommhz=1\r\n[Last]\r\nX=1\r\n");
    ScanSettings s = AllChanged();
    SaveSettings(file, s);
    const std::string text = test::ReadFile(file);
    // rfind with position 0 can match only at the start, so a result of 0 means that the file
    // begins with this text. The line "frommhz=1" is replaced where it stands and takes the
    // spelling of the row; the missing keys follow behind it.
    EXPECT_EQ(
        text.rfind("; hand-edited\r\n[Other]\r\nFromMHZ=5\r\n[app]\r\nMaxDb=-20\r\nMinDb=-100\r\n"
                   "Extra=kept\r\nFromMHZ=24000000\r\nTillMHZ=1700000000\r\n",
                   0),
        0U);
    // Added keys go to the end of their own section, before the next header, and use the line ends
    // of the file.
    EXPECT_NE(text.find("Crop100=0\r\n[Last]\r\nX=1\r\n"), std::string::npos);
    const ScanSettings loaded = LoadSettings(file);
    EXPECT_EQ(loaded.MaxDb, -20);
    EXPECT_EQ(loaded.MinDb, -100);
    EXPECT_EQ(loaded.FromMHZ, 24000000);
    EXPECT_EQ(IniFile::load(file).readValue("Other", "FromMHZ"), "5");
}

// Finds the row with exactly this key, case included, or returns null; the caller has to check for
// that.
const SettingRow* RowOf(std::string_view key) {
    for (const SettingRow& row : kSettingRows) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

// Returns the text between line breaks, without the breaks. Anything behind the last \n is
// dropped: "a\nb" gives only "a".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class OneSetting : public testing::TestWithParam<test::OneSettingCase> {};

// A file that sets one key changes that key's member and no other; settings
// that differ from the defaults in that member alone are written as that
// key's line and no other; the row names the key's control.
TEST_P(OneSetting, ReadsWritesAndNamesItsOwnMemberOnly) {
    const test::OneSettingCase& c = GetParam();
    const SettingRow* row = RowOf(c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->control, c.control);
    ScanSettings expected;
    c.change(expected);
    // A case whose value equals the default would pass the checks below without testing anything.
    ASSERT_NE(expected, ScanSettings()) << "the case's value is the default";

    EXPECT_EQ(row->section, c.section);
    EXPECT_EQ(LoadFromText(c.fileText()), expected);

    test::TempFolder folder;
    SaveSettings(folder.file("defaults.ini"), ScanSettings());
    SaveSettings(folder.file("one.ini"), expected);
    const std::vector<std::string> defaults = Lines(test::ReadFile(folder.file("defaults.ini")));
    const std::vector<std::string> one = Lines(test::ReadFile(folder.file("one.ini")));
    // With equal line counts, the same index means the same key in both files, so the loop can
    // compare line by line.
    ASSERT_EQ(one.size(), defaults.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < one.size(); ++i) {
        if (one[i] != defaults[i]) {
            changed.push_back(one[i]);
        }
    }
    // For a row that is read and written exactly one line may differ, such as "PPM=-57". For other
    // rows, such as MaxDb, the two files must be identical.
    if (row->use == SettingUse::ReadWrite) {
        EXPECT_EQ(changed, std::vector<std::string>{std::string(c.key) + '=' + c.value});
    } else {
        EXPECT_TRUE(changed.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKey, OneSetting, testing::ValuesIn(test::kOneSettingCases),
                         [](const testing::TestParamInfo<test::OneSettingCase>& caseInfo) {
                             return std::string(caseInfo.param.key);
                         });

// The cases above cover every row, each once.
TEST(Settings, EveryRowHasItsOneSettingCase) {
    // Equal sizes together with exactly one case for each row leave no room for a case without a
    // row or for a duplicate.
    ASSERT_EQ(std::size(test::kOneSettingCases), std::size(kSettingRows));
    for (const SettingRow& row : kSettingRows) {
        EXPECT_EQ(std::count_if(std::begin(test::kOneSettingCases),
                                std::end(test::kOneSettingCases),
                                [&](const test::OneSettingCase& c) { return c.key == row.key; }),
                  1)
            << row.key;
    }
}

// One line for the "App" section and the expectation to run on the loaded settings. The checks are
// lambdas without captures, which convert to plain function pointers.
struct BadValueCase {
    const char* name;
    const char* line;
    void (*check)(const ScanSettings&);
};

class SettingValues : public testing::TestWithParam<BadValueCase> {};

TEST_P(SettingValues, AreReadByTheirForm) {
    GetParam().check(LoadFromText(std::string("[App]\n") + GetParam().line + "\n"));
}

// A value that cannot be read as a number gives the default of its key and raises nothing. Hex
// digits fill the bits of the type: 0xFFFFFFFF fits into 32 bits and reads as -1, while
// 0x1FFFFFFFF needs 33 and is refused. For frequencies the bounds are those of 64 bits:
// 9223372036854775808 is one above the maximum and gives the default, but the same digits with a
// minus sign are the lowest value and are kept.
const BadValueCase kValueCases[] = {
    {"WordGivesDefault", "FromMHZ=abc",
     [](const ScanSettings& s) { EXPECT_EQ(s.FromMHZ, 64000000); }},
    {"EmptyGivesDefault", "PPM=", [](const ScanSettings& s) { EXPECT_EQ(s.PPM, 0); }},
    {"DecimalGivesDefault", "SplitterY=1.5",
     [](const ScanSettings& s) { EXPECT_EQ(s.SplitterY, 250); }},
    // Frequencies have 64 bits (a HackRF reaches 7.25 GHz); the rest 32.
    {"OverflowGivesDefault", "PPM=99999999999", [](const ScanSettings& s) { EXPECT_EQ(s.PPM, 0); }},
    {"FrequencyBeyond32Bits", "TillMHZ=6000000000",
     [](const ScanSettings& s) { EXPECT_EQ(s.TillMHZ, 6000000000); }},
    {"FrequencyOverflowGivesDefault", "TillMHZ=9223372036854775808",
     [](const ScanSettings& s) { EXPECT_EQ(s.TillMHZ, 108000000); }},
    {"LowestFrequency", "FromMHZ=-9223372036854775808",
     [](const ScanSettings& s) { EXPECT_EQ(s.FromMHZ, INT64_MIN); }},
    {"FrequencyInHex", "FromMHZ=0x165A0BC00",
     [](const ScanSettings& s) { EXPECT_EQ(s.FromMHZ, 6000000000); }},
    {"HexCoversAll32Bits", "LevelColor=0xFFFFFFFF",
     [](const ScanSettings& s) { EXPECT_EQ(s.LevelColor, -1); }},
    {"HexBeyond32BitsGivesDefault", "LevelColor=0x1FFFFFFFF",
     [](const ScanSettings& s) { EXPECT_EQ(s.LevelColor, kColorBlue); }},
    {"MostNegativeInteger", "PPM=-2147483648",
     [](const ScanSettings& s) { EXPECT_EQ(s.PPM, INT32_MIN); }},
    {"BareHexPrefixGivesDefault", "Gain=0x", [](const ScanSettings& s) { EXPECT_EQ(s.Gain, 0); }},
    {"HexAfter0x", "LevelColor=0xFF00",
     [](const ScanSettings& s) { EXPECT_EQ(s.LevelColor, 0xFF00); }},
    {"HexAfter0X", "MaxColor=0X1f", [](const ScanSettings& s) { EXPECT_EQ(s.MaxColor, 31); }},
    {"NegativeInteger", "PPM=-120", [](const ScanSettings& s) { EXPECT_EQ(s.PPM, -120); }},
    {"BlanksAroundValue", "Dongle = 7 ",
     [](const ScanSettings& s) { EXPECT_EQ(s.ChooseDongle, 7); }},
    {"NonZeroIsTrue", "TunerAGC=2", [](const ScanSettings& s) { EXPECT_TRUE(s.TunerAGC); }},
    {"ZeroIsFalse", "LeftAxis=0", [](const ScanSettings& s) { EXPECT_FALSE(s.LeftAxis); }},
    {"WordBooleanGivesDefault", "LeftAxis=false",
     [](const ScanSettings& s) { EXPECT_TRUE(s.LeftAxis); }},
    {"KeyIgnoresCase", "stepsizet=1M", [](const ScanSettings& s) { EXPECT_EQ(s.StepSize, "1M"); }},
    {"TextKeptAsWritten", "StepSizeT=2.5k",
     [](const ScanSettings& s) { EXPECT_EQ(s.StepSize, "2.5k"); }},
    {"GainIndexOutsideTheListIsKept", "Gain=40",
     [](const ScanSettings& s) { EXPECT_EQ(GainText(s.Gain), ""); }},
    {"HandEditedDbRange", "MinDb=-80", [](const ScanSettings& s) { EXPECT_EQ(s.MinDb, -80); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingValues, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<BadValueCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(Settings, LastTrueCropWins) {
    const ScanSettings s = LoadFromText("[App]\nCrop50=1\nCrop10=1\nCrop90=0\n");
    for (std::size_t i = 0; i < s.Crop.size(); ++i) {
        // The place in the crop list decides, not the place in the file: Crop10=1 comes later in
        // the text, yet index 5, which is Crop50, stays set. Crop90=0 is false and does not
        // compete.
        EXPECT_EQ(s.Crop[i], i == 5) << "crop item " << i;
    }
}

TEST(Settings, TextIsCutTo2047Characters) {
    // The value has 3001 characters, and the cut after 2047 also removes the final "k", so only
    // fives are left.
    const ScanSettings s = LoadFromText("[App]\nStepSizeT=" + std::string(3000, '5') + "k\n");
    EXPECT_EQ(s.StepSize, std::string(2047, '5'));
}

TEST(Settings, OtherSectionsAreNotRead) {
    // The first FromMHZ stands before any section header and the second in a foreign section.
    // Neither may count, so the default remains.
    const ScanSettings s = LoadFromText("FromMHZ=1\n[Other]\nFromMHZ=2\n[App]\nTillMHZ=3\n");
    EXPECT_EQ(s.FromMHZ, 64000000);
    EXPECT_EQ(s.TillMHZ, 3);
}

TEST(Settings, FailedWriteRaisesAndLeavesNoTemporaryFile) {
    test::TempFolder folder;
    // The target is a folder holding a file, so the final rename fails.
    const std::string target = folder.file("preset.ini");
    // A file cannot be renamed over a folder, so the save gets as far as its last step before it
    // fails.
    std::filesystem::create_directory(target);
    test::WriteFile(target + "/inside", "x");
    EXPECT_EQ(test::ErrorText([&] { SaveSettings(target, ScanSettings()); }),
              "Unable to write to " + target);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    // The iterator does not descend into folders, so the single entry is the target itself; a
    // temporary file left behind would make it two.
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(test::ReadFile(target + "/inside"), "x");
}

TEST(Settings, MissingFolderRaisesUnableToWrite) {
    test::TempFolder folder;
    // Saving does not create the missing folder; it reports the same message as other failed
    // writes.
    const std::string target = folder.file("missing/belvane.ini");
    EXPECT_EQ(test::ErrorText([&] { SaveSettings(target, ScanSettings()); }),
              "Unable to write to " + target);
}

TEST(Settings, UnreadableFileIsNotReplacedBySaving) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    const std::string kept = "[Other]\nKeep=1\n[App]\nFromMHZ=1\n";
    test::WriteFile(file, kept);
    // The folder is writable for everyone, the file readable by its owner only,
    // and the save runs as another user: writing would succeed, reading cannot.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    // The statement runs in a child process, so giving up the root user there does not affect the
    // other tests. The group has to be changed before the user, since the process may no longer
    // change its group once it has stopped being root. The child leaves through _Exit, which runs
    // no destructors, so it cannot remove the folder that the parent still needs. Exit code 0
    // means the expected message, 1 a different one.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                // Code 2 tells a failed change of user apart from a wrong message.
                std::_Exit(2);
            }
            if (::geteuid() != 0 && ::access(file.c_str(), R_OK) == 0) {
                // Without root the child still owns the file and could read it, so the read
                // permission is taken away instead.
                std::filesystem::permissions(file, std::filesystem::perms::none);
            }
            const std::string error = test::ErrorText([&] { SaveSettings(file, ScanSettings()); });
            std::_Exit(error == "Unable to write to " + file ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child may have removed all permissions from the same file on disk; the parent needs them
    // back to read it.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    EXPECT_EQ(test::ReadFile(file), kept);
}

TEST(Settings, SaveReplacesTheFileWhole) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    test::WriteFile(file, "[App]\nFromMHZ=1\n");
    // Mode 0640 is set on purpose: a save that puts a new file in place of the old one has to
    // carry the permissions over, or the check at the end fails.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    SaveSettings(file, AllChanged());
    EXPECT_EQ(LoadSettings(file).FromMHZ, 24000000);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
}

// What to put at the path, and the reason that must end the message about it.
struct HostileFileCase {
    const char* name;
    void (*make)(const std::string& path);
    const char* reason;
};

class HostileSettingsFile : public testing::TestWithParam<HostileFileCase> {};

// A settings file or preset that is no settings file ends in a message at
// once: no abort for lack of memory, no start that waits forever.
TEST_P(HostileSettingsFile, IsRefusedWithAMessage) {
    test::TempFolder folder;
    const std::string path = folder.file("preset.ini");
    GetParam().make(path);
    EXPECT_EQ(test::ErrorText([&] { LoadSettings(path); }),
              "Cannot load settings from \"" + path + "\". " + GetParam().reason);
    // Saving over it is refused as well, and leaves it as it was.
    EXPECT_EQ(test::ErrorText([&] { SaveSettings(path, ScanSettings()); }),
              "Unable to write to " + path);
    EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"preset.ini"});
}

// Reading /dev/zero never reaches an end, and opening a FIFO for reading waits until a writer
// appears. The kind of file therefore has to be known before the content is read.
const HostileFileCase kHostileFiles[] = {
    {"LinkToDevZero",
     [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
     "Not a regular file"},
    {"Fifo", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, "Not a regular file"},
    {"Folder", [](const std::string& path) { std::filesystem::create_directory(path); },
     "Not a regular file"},
    {"HundredMegabytes",
     [](const std::string& path) {
         test::WriteFile(path, "[App]\nFromMHZ=1\n");
         // Growing the file fills it with zero bytes behind a valid start, so only its size can be
         // the reason for the refusal.
         std::filesystem::resize_file(path, 100 * 1024 * 1024);
     },
     "Larger than 1 MB"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileSettingsFile, testing::ValuesIn(kHostileFiles),
                         [](const testing::TestParamInfo<HostileFileCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(Settings, FileOfAlmostTheLimitIsRead) {
    test::TempFolder folder;
    const std::string path = folder.file("belvane.ini");
    // The trailing semicolon opens a comment line, which takes up all the filler added next
    // without adding a key.
    std::string text = "[App]\nFromMHZ=1\n;";
    // Fills the text to exactly kMaxSettingsBytes, so a file of the limit itself must still load.
    text.resize(kMaxSettingsBytes, 'x');
    test::WriteFile(path, text);
    EXPECT_EQ(LoadSettings(path).FromMHZ, 1);
}

// A full disk while the settings are saved: the old file stays whole.
TEST(Settings, FullDiskKeepsTheOldFile) {
    test::TempFolder folder;
    const std::string path = folder.file("belvane.ini");
    // The long line of semicolons is a comment that a save has to keep, so the new content exceeds
    // the limit of 1024 bytes as well. The old file, at 3017 bytes, is already larger than that
    // and must come through uncut.
    const std::string old = "[App]\nFromMHZ=1\n" + std::string(3000, ';') + "\n";
    test::WriteFile(path, old);
    EXPECT_TRUE(test::WithFileSizeLimit(1024, [&] {
        return test::ErrorText([&] { SaveSettings(path, AllChanged()); }) ==
               "Unable to write to " + path;
    }));
    EXPECT_EQ(test::ReadFile(path), old);
    // The partly written temporary file has to be gone too, which leaves belvane.ini as the only
    // entry.
    EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"belvane.ini"});
}

} // namespace
} // namespace belvane
