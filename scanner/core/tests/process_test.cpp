#include "test_support.h"

#include <belvane/error.h>
#include <belvane/process.h>
#include <belvane/scan_file.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace belvane {
namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_hadOld = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_hadOld) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_hadOld = false;
};

// A program folder holding the stand-in rtl_power.
class RtlPowerFolder : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(BELVANE_TEST_RTL_POWER, folder.file("rtl_power"));
        std::filesystem::permissions(folder.file("rtl_power"), std::filesystem::perms::owner_all);
    }

    std::string report() const { return test::ReadFile(folder.file("report.txt")); }

    test::TempFolder folder;
};

TEST_F(RtlPowerFolder, RunsInTheProgramFolderWithTheArgumentVector) {
    test::WriteFile(folder.file("levels.csv"), "d,t,1,2,3,4,-10.5,-20.5\n");
    ScopedEnv reportFile("FAKE_REPORT", folder.file("report.txt"));
    ScopedEnv csv("FAKE_CSV", folder.file("levels.csv"));
    ScopedEnv sleepTime("FAKE_SLEEP", "0.2");
    // A descriptor the caller leaves open without close-on-exec must not
    // reach the program.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    ScopedEnv checkFd("FAKE_CHECK_FD", std::to_string(leaked));

    int pumps = 0;
    RunRtlPower(folder.folder(), {"-f", "1:2:100k /tmp/evil -w x", "-1", "scan.csv"},
                [&pumps] { ++pumps; });
    ::close(leaked);

    EXPECT_EQ(report(), "arg:-f\narg:1:2:100k /tmp/evil -w x\narg:-1\narg:scan.csv\ncwd:" +
                            folder.path().string() + "\nfd:closed\nsession:own\n");
    // 0.2 s of sleeping at one call per 5 ms.
    EXPECT_GT(pumps, 10);
    LevelTexts list;
    EXPECT_EQ(ReadScanFile(list, folder.folder()), 1);
    EXPECT_EQ(list.item(1), "-20.5");
}

TEST_F(RtlPowerFolder, FailureGivesTheStatusAndTheLastErrorLine) {
    ScopedEnv message("FAKE_STDERR", "Found 0 device(s)\nNo supported devices found.\n");
    ScopedEnv status("FAKE_STATUS", "1");
    EXPECT_EQ(test::ErrorText([&] { RunRtlPower(folder.folder(), {"scan.csv"}, nullptr); }),
              "\"" + folder.file("rtl_power") +
                  "\" exited with status 1: No supported devices found.");
}

// rtl_power reports a missing receiver while reading its options, then
// prints its report lines, then exits with status 1.
TEST_F(RtlPowerFolder, FailureSkipsRtlPowersReportLines) {
    ScopedEnv message("FAKE_STDERR",
                      "No supported devices found.\nNumber of frequency hops: 8\n"
                      "Buffer size: 16384 bytes (3.28ms)\nReporting every 1 seconds\n");
    ScopedEnv status("FAKE_STATUS", "1");
    EXPECT_EQ(test::ErrorText([&] { RunRtlPower(folder.folder(), {"scan.csv"}, nullptr); }),
              "\"" + folder.file("rtl_power") +
                  "\" exited with status 1: No supported devices found.");
}

TEST(RunAndWait, OnlyReportLinesGiveTheLastOfThem) {
    test::TempFolder folder;
    EXPECT_EQ(test::ErrorText([&] {
                  RunAndWait("/bin/sh", {"-c", "echo 'Reporting every 1 seconds' >&2; exit 2"},
                             folder.folder(), nullptr, IsRtlPowerReportLine);
              }),
              "\"/bin/sh\" exited with status 2: Reporting every 1 seconds");
}

TEST_F(RtlPowerFolder, FailureWithoutErrorOutputGivesTheStatus) {
    ScopedEnv status("FAKE_STATUS", "3");
    EXPECT_EQ(test::ErrorText([&] { RunRtlPower(folder.folder(), {"scan.csv"}, nullptr); }),
              "\"" + folder.file("rtl_power") + "\" exited with status 3");
}

TEST_F(RtlPowerFolder, FailedRunLeavesNoStaleScanFile) {
    test::WriteFile(folder.file("scan.csv"), "d,t,1,2,3,4,-99\n");
    ScopedEnv status("FAKE_STATUS", "1");
    EXPECT_THROW(RunRtlPower(folder.folder(), {"scan.csv"}, nullptr), Error);
    LevelTexts list;
    EXPECT_THROW(ReadScanFile(list, folder.folder()), Error);
}

TEST(RunAndWait, ProgramThatCannotStartIsAnError) {
    test::TempFolder folder;
    const std::string program = folder.file("rtl_power");
    EXPECT_EQ(test::ErrorText([&] { RunAndWait(program, {}, folder.folder(), nullptr); }),
              "Cannot start \"" + program + "\". No such file or directory");
    test::WriteFile(program, "#!/bin/sh\n");
    EXPECT_EQ(test::ErrorText([&] { RunAndWait(program, {}, folder.folder(), nullptr); }),
              "Cannot start \"" + program + "\". Permission denied");
}

TEST(RunAndWait, SignalEndIsAnError) {
    test::TempFolder folder;
    EXPECT_EQ(test::ErrorText([&] {
                  RunAndWait("/bin/sh", {"-c", "kill -TERM $$"}, folder.folder(), nullptr);
              }),
              "\"/bin/sh\" was ended by signal 15 (Terminated)");
}

TEST(ResolveRtlPower, PrefersTheProgramFolderThenThePath) {
    test::TempFolder programFolder;
    test::TempFolder pathFolder;
    std::filesystem::copy_file(BELVANE_TEST_RTL_POWER, pathFolder.file("rtl_power"));
    std::filesystem::permissions(pathFolder.file("rtl_power"), std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", "relative:" + pathFolder.path().string() + ":/usr/bin");
    EXPECT_EQ(ResolveRtlPower(programFolder.folder()), pathFolder.file("rtl_power"));

    // A file that is not executable in the program folder does not count.
    test::WriteFile(programFolder.file("rtl_power"), "#!/bin/sh\n");
    EXPECT_EQ(ResolveRtlPower(programFolder.folder()), pathFolder.file("rtl_power"));
    std::filesystem::permissions(programFolder.file("rtl_power"),
                                 std::filesystem::perms::owner_all);
    EXPECT_EQ(ResolveRtlPower(programFolder.folder()), programFolder.file("rtl_power"));
}

TEST(ResolveRtlPower, NoProgramAnywhereFailsToStartByName) {
    test::TempFolder programFolder;
    test::TempFolder emptyFolder;
    ScopedEnv path("PATH", emptyFolder.path().string());
    EXPECT_EQ(ResolveRtlPower(programFolder.folder()), "rtl_power");
    EXPECT_EQ(test::ErrorText([&] { RunRtlPower(programFolder.folder(), {"scan.csv"}, nullptr); }),
              "Cannot start \"rtl_power\". No such file or directory");
}

} // namespace
} // namespace belvane
