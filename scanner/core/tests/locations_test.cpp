/*
 * Pins down where the program looks for its files and where it puts them. What the program folder
 * holds chooses between portable and installed mode. That mode, together with an Environment of
 * plain strings, decides the settings file, the tool folder, the parent of the working folder and
 * the folders for the user's files. Because the environment is passed in as a value, the cases can
 * use made-up homes without touching real variables. Tests that depend on real modes or on a
 * folder's existence work in temporary folders instead.
 */
#include "test_support.h"

#include <belvane/error.h>
#include <belvane/locations.h>
#include <belvane/settings.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace belvane {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;

// Gives the permission, set-id and sticky bits without the file type, so that a result compares
// directly with a literal such as 0700. A failed stat is reported but does not stop the test; the
// zeroed struct then gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct ModeCase {
    const char* name;
    std::function<void(const test::TempFolder&)> lay; // what the program folder holds
    RunMode mode;
};

class RunModeRule : public testing::TestWithParam<ModeCase> {};

// Each case gets a folder of its own, so nothing laid for one case can change the mode of another.
TEST_P(RunModeRule, FollowsWhatTheProgramFolderHolds) {
    const ModeCase& c = GetParam();
    test::TempFolder folder;
    c.lay(folder);
    EXPECT_EQ(DetectRunMode(folder.folder(), "belvane.ini"), c.mode);
}

void Executable(const std::string& path) {
    test::WriteFile(path, "#!/bin/sh\n");
    // Without further options this replaces the mode, so the file ends at exactly 0700. The
    // execute bit is what sets it apart from the same text written by WriteFile alone, which must
    // count as installed.
    fs::permissions(path, fs::perms::owner_all);
}

// One sign is enough for portable mode: the settings file under the expected name, even empty, or
// either tool as a file that can be run. The folder named rtl_power matters because folders
// normally carry execute bits too, so a check of those bits alone would take it for a tool.
const ModeCase kModeCases[] = {
    {"NothingBesideIsInstalled", [](const test::TempFolder&) {}, RunMode::Installed},
    {"SettingsFileIsPortable",
     [](const test::TempFolder& f) { test::WriteFile(f.file("belvane.ini"), ""); },
     RunMode::Portable},
    {"ExecutableRtlPowerIsPortable",
     [](const test::TempFolder& f) { Executable(f.file("rtl_power")); }, RunMode::Portable},
    {"ExecutableHackrfSweepIsPortable",
     [](const test::TempFolder& f) { Executable(f.file("hackrf_sweep")); }, RunMode::Portable},
    {"RtlPowerThatDoesNotRunIsInstalled",
     [](const test::TempFolder& f) { test::WriteFile(f.file("rtl_power"), "#!/bin/sh\n"); },
     RunMode::Installed},
    {"FolderNamedRtlPowerIsInstalled",
     [](const test::TempFolder& f) { fs::create_directory(f.file("rtl_power")); },
     RunMode::Installed},
    {"OtherSettingsNameIsInstalled",
     [](const test::TempFolder& f) { test::WriteFile(f.file("other.ini"), ""); },
     RunMode::Installed},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunModeRule, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& caseInfo) {
                             // The name becomes part of the test's name, so it must be unique
                             // within its table and hold only letters, digits and underscores.
                             return caseInfo.param.name;
                         });

struct ConfigCase {
    const char* name;
    Environment environment;
    std::optional<std::string> folder; // nothing: an error
};

class ConfigFolderRule : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFolderRule, FollowsTheXdgRules) {
    const ConfigCase& c = GetParam();
    // An empty optional must not be dereferenced, so the error cases take a branch of their own
    // that makes the same call and compares the message.
    if (c.folder) {
        EXPECT_EQ(ConfigFolder(c.environment), *c.folder);
    } else {
        EXPECT_EQ(test::ErrorText([&] { ConfigFolder(c.environment); }),
                  "No folder for the settings: HOME is not set");
    }
}

// The strings are home, XDG config home, runtime folder and temporary folder, in that order. An
// absolute config home wins even when home is empty; an empty or relative one falls back to
// .config below home, so "cfg" with /home/u gives /home/u/.config/belvane/.
const ConfigCase kConfigCases[] = {
    {"XdgConfigHome", {"/home/u", "/home/u/cfg", "", ""}, "/home/u/cfg/belvane/"},
    {"XdgConfigHomeWithSlash", {"/home/u", "/home/u/cfg/", "", ""}, "/home/u/cfg/belvane/"},
    {"UnsetGivesDotConfig", {"/home/u", "", "", ""}, "/home/u/.config/belvane/"},
    {"RelativeIsIgnored", {"/home/u", "cfg", "", ""}, "/home/u/.config/belvane/"},
    {"XdgWithoutHome", {"", "/cfg", "", ""}, "/cfg/belvane/"},
    {"NeitherIsAnError", {"", "", "", ""}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFolderRule, testing::ValuesIn(kConfigCases),
                         [](const testing::TestParamInfo<ConfigCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(Locations, PortableKeepsEverythingInTheProgramFolder) {
    // The folder is given without its final slash and must come back with one, so that a file name
    // can be appended directly.
    const Locations at = PortableLocations("/opt/belvane", SettingsFileName("belvane"));
    EXPECT_EQ(at.mode, RunMode::Portable);
    EXPECT_EQ(at.programFolder, "/opt/belvane/");
    EXPECT_EQ(at.settingsFile, "/opt/belvane/belvane.ini");
    EXPECT_EQ(at.toolFolder, "/opt/belvane/");
    EXPECT_EQ(at.workFolderParent, "");
    EXPECT_EQ(at.folderFor(UserFile::Picture), "/opt/belvane/");
    EXPECT_EQ(at.folderFor(UserFile::Document), "/opt/belvane/");
}

TEST(Locations, InstalledUsesTheUsersFolders) {
    const Environment environment{"/home/u", "", "/run/user/1000", ""};
    const Locations at = InstalledLocations("/usr/bin/", "belvane.ini", environment,
                                            {"/home/u/Bilder", "/home/u/Dokumente"});
    EXPECT_EQ(at.mode, RunMode::Installed);
    EXPECT_EQ(at.settingsFile, "/home/u/.config/belvane/belvane.ini");
    EXPECT_EQ(at.toolFolder, "");
    // Whether /run/user/1000 exists and is private depends on the machine, so the expected value
    // is computed and not written out.
    EXPECT_EQ(at.workFolderParent, PrivateFolderParent(environment));
    // Pictures get a belvane folder of their own below the user's folder, while documents go
    // straight into theirs.
    EXPECT_EQ(at.folderFor(UserFile::Picture), "/home/u/Bilder/belvane/");
    EXPECT_EQ(at.folderFor(UserFile::Document), "/home/u/Dokumente/");

    // With neither user folder known, both fall back to home, and pictures still keep their
    // subfolder.
    const Locations bare = InstalledLocations("/usr/bin/", "belvane.ini", environment, {});
    EXPECT_EQ(bare.folderFor(UserFile::Picture), "/home/u/belvane/");
    EXPECT_EQ(bare.folderFor(UserFile::Document), "/home/u/");
}

TEST(MakeFolders, CreatesTheMissingOnesWithTheMode) {
    test::TempFolder root;
    const std::string deep = root.file("config/belvane");
    // Two levels are missing here, and both must get the mode, not just the last one.
    MakeFolders(deep, 0700);
    EXPECT_EQ(ModeOf(root.file("config")), 0700u);
    EXPECT_EQ(ModeOf(deep), 0700u);
    // Existing folders are left as they are.
    ::chmod(deep.c_str(), 0750);
    // The trailing slash must not count as one more folder to create.
    MakeFolders(deep + "/", 0700);
    EXPECT_EQ(ModeOf(deep), 0750u);

    // A plain file in the middle of the path cannot hold folders; the error names the whole path
    // asked for.
    test::WriteFile(root.file("file"), "");
    EXPECT_EQ(test::ErrorText([&] { MakeFolders(root.file("file/below"), 0700); }),
              "Cannot create folder \"" + root.file("file/below") + "\". Not a directory");
}

TEST(LastFolder, HasASectionOfItsOwnAfterTheSettings) {
    test::TempFolder folder;
    const std::string file = folder.file("belvane.ini");
    // The file does not exist yet, which gives an empty text and not an error.
    EXPECT_EQ(LoadLastFolder(file), "");
    SaveSettings(file, ScanSettings{});
    const std::string settingsOnly = test::ReadFile(file);
    SaveLastFolder(file, "/home/u/presets");
    // This second save is the step that matters: a writer that replaced the whole file would lose
    // the [Dialogs] section.
    SaveSettings(file, ScanSettings{});
    EXPECT_EQ(LoadLastFolder(file), "/home/u/presets");
    EXPECT_EQ(test::ReadFile(file), settingsOnly + "[Dialogs]\nLastFolder=/home/u/presets\n");
    EXPECT_EQ(LoadSettings(file).FromMHZ, ScanSettings{}.FromMHZ);
}

TEST(DialogStartFolder, LastUsedWhileItExistsElseDocuments) {
    test::TempFolder last;
    const Environment environment{"/home/u", "", "", ""};
    const Locations installed =
        InstalledLocations("/usr/bin/", "belvane.ini", environment, {"", "/home/u/Documents"});
    EXPECT_EQ(DialogStartFolder(installed, last.path().string()), last.folder());
    EXPECT_EQ(DialogStartFolder(installed, last.file("gone")), "/home/u/Documents/");
    EXPECT_EQ(DialogStartFolder(installed, ""), "/home/u/Documents/");
    EXPECT_EQ(DialogStartFolder(installed, "relative"), "/home/u/Documents/");
    const Locations portable = PortableLocations("/opt/belvane/", "belvane.ini");
    // The remembered folder exists, yet portable mode passes over it and starts in the program
    // folder.
    EXPECT_EQ(DialogStartFolder(portable, last.path().string()), "/opt/belvane/");
}

TEST(PrivateFolderParent, OnlyAPrivateRuntimeFolderOfTheUser) {
    test::TempFolder runtime;
    test::TempFolder tmp;
    ::chmod(runtime.path().c_str(), 0700);
    // Not const, because the steps below change one field at a time and keep the earlier changes:
    // the runtime folder is still the missing one when tmpDir is tested.
    Environment environment{"/home/u", "", runtime.path().string(), tmp.path().string()};
    EXPECT_EQ(PrivateFolderParent(environment), runtime.folder());
    // Open to others: not trusted with the scan file.
    ::chmod(runtime.path().c_str(), 0755);
    EXPECT_EQ(PrivateFolderParent(environment), tmp.folder());
    environment.xdgRuntimeDir = "run/user/1000";
    EXPECT_EQ(PrivateFolderParent(environment), tmp.folder());
    environment.xdgRuntimeDir = runtime.file("missing");
    EXPECT_EQ(PrivateFolderParent(environment), tmp.folder());
    environment.tmpDir = "relative";
    EXPECT_EQ(PrivateFolderParent(environment), "/tmp/");
    environment.tmpDir = "";
    EXPECT_EQ(PrivateFolderParent(environment), "/tmp/");
}

TEST(PrivateFolder, IsTheUsersAloneAndGoesWithWhatItHolds) {
    test::TempFolder runtime;
    ::chmod(runtime.path().c_str(), 0700);
    const Environment environment{"/home/u", "", runtime.path().string(), ""};
    // Declared outside the block, so that the path can still be checked after both folders are
    // destroyed.
    std::string path;
    {
        const PrivateFolder first(PrivateFolderParent(environment));
        const PrivateFolder second(PrivateFolderParent(environment));
        path = first.path();
        // A backward search from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(path.rfind(runtime.folder() + "belvane-", 0), 0u) << path;
        EXPECT_EQ(path.back(), '/');
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(ModeOf(path), 0700u);
        // A plain rmdir fails on a folder that is not empty, so the destructor has to delete the
        // contents too.
        test::WriteFile(path + "scan.csv", "d,t,1,2,3,4,-10\n");
    }
    EXPECT_FALSE(fs::exists(path));
    // This also covers the second folder, whose path was not kept.
    EXPECT_TRUE(test::FolderEntries(runtime.path()).empty());
}

TEST(PrivateFolder, ParentThatCannotHoldItIsAnError) {
    test::TempFolder tmp;
    EXPECT_EQ(test::ErrorText([&] { PrivateFolder folder(tmp.file("missing")); }),
              "Cannot create a private working folder in \"" + tmp.file("missing") +
                  "/\". No such file or directory");
}

} // namespace
} // namespace belvane
