#include "test_support.h"

#include <algorithm>
#include <belvane/device_advice.h>
#include <belvane/error.h>
#include <belvane/process.h>
#include <belvane/scan_file.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace belvane {
namespace {

using test::ScopedEnv;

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
                  "\" exited with status 1: No supported devices found.\n" +
                  std::string(advice::kNoReceiver));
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
                  "\" exited with status 1: No supported devices found.\n" +
                  std::string(advice::kNoReceiver));
}

struct QuotedLineCase {
    const char* name;
    const char* script; // for /bin/sh -c
    const char* message;
};
void PrintTo(const QuotedLineCase& c, std::ostream* os) {
    *os << c.name;
}

class QuotedLine : public testing::TestWithParam<QuotedLineCase> {};

// rtl_power's report lines are quoted only when nothing else was printed,
// and never as the reason for a signal.
TEST_P(QuotedLine, IsTheLastTellingLine) {
    test::TempFolder folder;
    EXPECT_EQ(test::ErrorText([&] {
                  RunAndWait("/bin/sh", {"-c", GetParam().script}, folder.folder(), {},
                             IsRtlPowerReportLine);
              }),
              GetParam().message);
}

const QuotedLineCase kQuotedLineCases[] = {
    {"OnlyReportLinesBeforeAnExitStatus", "echo 'Reporting every 1 seconds' >&2; exit 2",
     "\"/bin/sh\" exited with status 2: Reporting every 1 seconds"},
    {"ExactSampleRateBeforeASignal",
     "echo 'Tuner gain set to automatic.' >&2; echo 'Exact sample rate is: 2400000.000 Hz' >&2; "
     "kill -TERM $$",
     "\"/bin/sh\" was ended by signal 15 (Terminated)"},
    {"ErrorLineBeforeReportLinesAndASignal",
     "echo 'Error: dropped samples.' >&2; echo 'Exact sample rate is: 2400000.000 Hz' >&2; "
     "kill -TERM $$",
     "\"/bin/sh\" was ended by signal 15 (Terminated): Error: dropped samples."},
};

INSTANTIATE_TEST_SUITE_P(RunAndWait, QuotedLine, testing::ValuesIn(kQuotedLineCases),
                         [](const testing::TestParamInfo<QuotedLineCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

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
    EXPECT_EQ(test::ErrorText([&] { RunAndWait(program, {}, folder.folder(), {}); }),
              "Cannot start \"" + program + "\". No such file or directory");
    test::WriteFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0644);
    EXPECT_EQ(test::ErrorText([&] { RunAndWait(program, {}, folder.folder(), {}); }),
              "Cannot start \"" + program + "\". Permission denied");
    ::chmod(program.c_str(), 0755);
    EXPECT_EQ(test::ErrorText([&] { RunAndWait(program, {}, folder.file("missing"), {}); }),
              "Cannot start \"" + program + "\". No such file or directory");
}

TEST(RunAndWait, SignalEndIsAnError) {
    test::TempFolder folder;
    EXPECT_EQ(test::ErrorText([&] {
                  RunAndWait("/bin/sh", {"-c", "kill -TERM $$"}, folder.folder(), {});
              }),
              "\"/bin/sh\" was ended by signal 15 (Terminated)");
}

// The number of lines of /proc/self/<name> or of its entries when it is a
// folder.
std::size_t OwnProcessCount(const char* name) {
    const std::filesystem::path path = std::filesystem::path("/proc/self") / name;
    if (std::filesystem::is_directory(path)) {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path),
                                                      std::filesystem::directory_iterator()));
    }
    const std::string text = test::ReadFile(path.string());
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every way a run ends, many times over: none leaves a descriptor, a
// mapping (the started program's stack) or an unreaped child behind.
TEST(RunAndWait, ManyRunsLeaveNothingBehind) {
    test::TempFolder folder;
    const auto runs = [&folder] {
        RunAndWait("/bin/true", {}, folder.folder(), {});
        EXPECT_THROW(RunAndWait("/bin/sh", {"-c", "echo failing >&2; exit 4"}, "", {}), Error);
        EXPECT_THROW(RunAndWait(folder.file("missing"), {}, "", {}), Error);
        EXPECT_THROW(RunAndWait("/bin/true", {}, folder.file("missing"), {}), Error);
    };
    // The first runs settle the library's own lasting allocations.
    runs();
    const std::size_t descriptors = OwnProcessCount("fd");
    const std::size_t mappings = OwnProcessCount("maps");
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        runs();
    }
    EXPECT_EQ(OwnProcessCount("fd"), descriptors);
    // Some slack for the allocator's own mappings; a stack left behind per
    // run would add kRounds * 4 of them.
    EXPECT_LT(OwnProcessCount("maps"), mappings + 20);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Threads that start programs at the same time each get their own program
// with their own arguments and their own result.
TEST(RunAndWait, ThreadsStartingAtOnceKeepTheirOwnRuns) {
    constexpr int kThreads = 4;
    constexpr int kRuns = 20;
    std::vector<std::vector<std::string>> texts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &texts] {
            for (int run = 0; run < kRuns; ++run) {
                const std::string word = "thread" + std::to_string(t) + "run" + std::to_string(run);
                try {
                    RunAndWait("/bin/sh", {"-c", "echo \"$1\" >&2; exit 3", "sh", word}, "/", {});
                    texts[t].push_back("no error for " + word);
                } catch (const Error& e) {
                    texts[t].push_back(e.what());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(texts[t].size(), static_cast<std::size_t>(kRuns));
        for (int run = 0; run < kRuns; ++run) {
            EXPECT_EQ(texts[t][run], "\"/bin/sh\" exited with status 3: thread" +
                                         std::to_string(t) + "run" + std::to_string(run));
        }
    }
}

void CountSignal(int /*signal*/) {}

// The program starts with no signal ignored or blocked, whatever the caller
// has set, and the caller's own dispositions and mask stay as they were
// (the program's are its own, though it starts in the caller's memory).
TEST(RunAndWait, ProgramGetsDefaultSignalsAndTheCallerKeepsItsOwn) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction handle {};
    handle.sa_handler = CountSignal;
    struct sigaction oldUsr1 {};
    struct sigaction oldUsr2 {};
    ASSERT_EQ(::sigaction(SIGUSR1, &handle, &oldUsr1), 0);
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &oldUsr2), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t oldMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);

    const std::string text = test::ErrorText([] {
        RunAndWait("/bin/sh",
                   {"-c", "grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr '\\t\\n' '  ' >&2; exit 1"},
                   "", {});
    });
    EXPECT_EQ(text, "\"/bin/sh\" exited with status 1: SigBlk: 0000000000000000 SigIgn: "
                    "0000000000000000 ");

    struct sigaction usr1 {};
    struct sigaction usr2 {};
    ::sigaction(SIGUSR1, nullptr, &usr1);
    ::sigaction(SIGUSR2, nullptr, &usr2);
    EXPECT_EQ(usr1.sa_handler, &CountSignal);
    EXPECT_EQ(usr2.sa_handler, SIG_IGN);
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGUSR1), 1);

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR1, &oldUsr1, nullptr);
    ::sigaction(SIGUSR2, &oldUsr2, nullptr);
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
              "Cannot start \"rtl_power\". No such file or directory\n" +
                  MissingToolAdvice("rtl_power"));
}

// Installed mode looks only on PATH: an rtl_power in whatever the current
// folder happens to be is not started.
TEST(ResolveRtlPower, NoToolFolderLooksOnlyOnThePath) {
    test::TempFolder current;
    test::TempFolder emptyFolder;
    std::filesystem::copy_file(BELVANE_TEST_RTL_POWER, current.file("rtl_power"));
    std::filesystem::permissions(current.file("rtl_power"), std::filesystem::perms::owner_all);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(current.path());
    ScopedEnv path("PATH", emptyFolder.path().string());
    const std::string resolved = ResolveRtlPower("");
    std::filesystem::current_path(before);
    EXPECT_EQ(resolved, "rtl_power");
}

// Installed mode: the tool comes from one folder and writes scan.csv into a
// private working folder; nothing lands beside the tool.
TEST_F(RtlPowerFolder, ToolSiteSeparatesTheToolFromItsWorkingFolder) {
    test::TempFolder work;
    test::WriteFile(folder.file("levels.csv"), "d,t,1,2,3,4,-10.5\n");
    ScopedEnv reportFile("FAKE_REPORT", work.file("report.txt"));
    ScopedEnv csv("FAKE_CSV", folder.file("levels.csv"));
    RunRtlPower(ToolSite(folder.folder(), work.folder()), {"scan.csv"}, nullptr);
    EXPECT_NE(test::ReadFile(work.file("report.txt")).find("cwd:" + work.path().string() + "\n"),
              std::string::npos);
    EXPECT_EQ(test::FolderEntries(work.path()),
              (std::vector<std::string>{"report.txt", "scan.csv"}));
    EXPECT_EQ(test::FolderEntries(folder.path()),
              (std::vector<std::string>{"levels.csv", "rtl_power"}));
}

// rtl_power exits with status 0 when its receiver was pulled out or could
// not keep up, after writing stale or -inf levels: the run is a failure and
// the file goes.
TEST_F(RtlPowerFolder, FailureLineWithStatusZeroFailsAndRemovesTheScanFile) {
    test::WriteFile(folder.file("levels.csv"), "d,t,1,2,3,4,-inf,-inf\n");
    ScopedEnv csv("FAKE_CSV", folder.file("levels.csv"));
    ScopedEnv message("FAKE_STDERR", "Reporting every 1 seconds\nError: dropped samples.\n"
                                     "Error: dropped samples.\nUser cancel, exiting...\n");
    EXPECT_EQ(test::ErrorText([&] { RunRtlPower(folder.folder(), {"scan.csv"}, nullptr); }),
              "\"" + folder.file("rtl_power") + "\" failed: Error: dropped samples.\n" +
                  std::string(advice::kUsbDropped));
    EXPECT_FALSE(std::filesystem::exists(folder.file("scan.csv")));
}

// A flood of distinct lines neither takes the memory nor hides the cause
// (printed first) or the failure (printed last).
TEST_F(RtlPowerFolder, ManyDistinctLinesKeepTheFirstAndTheLatest) {
    std::string flood;
    for (int i = 0; i < 500; ++i) {
        flood += "line " + std::to_string(i) + "\n";
    }
    {
        ScopedEnv message("FAKE_STDERR", flood + "Error: bad retune.\n");
        EXPECT_EQ(test::ErrorText([&] { RunRtlPower(folder.folder(), {"scan.csv"}, nullptr); }),
                  "\"" + folder.file("rtl_power") + "\" failed: Error: bad retune.\n" +
                      std::string(advice::kUsbDropped));
    }
    ScopedEnv message("FAKE_STDERR", "usb_claim_interface error -6\n" + flood);
    ScopedEnv status("FAKE_STATUS", "1");
    EXPECT_EQ(test::ErrorText([&] { RunRtlPower(folder.folder(), {"scan.csv"}, nullptr); }),
              "\"" + folder.file("rtl_power") +
                  "\" exited with status 1: usb_claim_interface error -6\n" +
                  std::string(advice::kBusy));
}

// The process with this id has ended: it is gone, or a zombie that nobody
// has reaped yet (an orphan waits for init for that).
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return true;
    }
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Ended() within 10 s: a process killed by a signal takes a moment to go.
bool EndsSoon(pid_t pid) {
    for (int i = 0; i < 2000 && !Ended(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Ended(pid);
}

// The process id a stand-in wrote to `file`, waiting for it up to 10 s.
pid_t PidFrom(const std::string& file) {
    for (int i = 0; i < 2000; ++i) {
        const std::string text = test::ReadFile(file);
        if (!text.empty()) {
            return static_cast<pid_t>(std::stol(text));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no process id in " << file;
    return -1;
}

// Short grace periods: the behaviour is that of the real 2 s each.
constexpr StopGrace kShortGrace{std::chrono::milliseconds(100), std::chrono::milliseconds(100)};

struct StopCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    StopGrace grace;
    RunEnd end;
    bool scanFileKept;
};

class StopWhileRunning : public RtlPowerFolder, public testing::WithParamInterface<StopCase> {};

// STOP is pressed at once: the tool gets the grace period to finish its
// sweep, then SIGTERM, then SIGKILL; afterwards it and its process group
// (here a process that ignores SIGTERM) are gone, and a stopped sweep
// leaves no scan.csv behind.
TEST_P(StopWhileRunning, EndsTheToolAndItsGroup) {
    const StopCase& c = GetParam();
    test::WriteFile(folder.file("levels.csv"), "d,t,1,2,3,4,-10.5\n");
    ScopedEnv csv("FAKE_CSV", folder.file("levels.csv"));
    ScopedEnv pidFile("FAKE_PID_FILE", folder.file("pid"));
    ScopedEnv strayFile("FAKE_STRAY_FILE", folder.file("stray"));
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.env) {
        env.push_back(std::make_unique<ScopedEnv>(name, value));
    }

    int pumps = 0;
    RunControl control;
    control.pump = [&pumps] { ++pumps; };
    control.stopRequested = [] { return true; };
    control.grace = c.grace;
    EXPECT_EQ(RunRtlPower(folder.folder(), {"scan.csv"}, control), c.end);

    // The tool itself is reaped before the run returns; what it started in
    // its group has been killed and goes right after.
    EXPECT_TRUE(Ended(PidFrom(folder.file("pid"))));
    EXPECT_TRUE(EndsSoon(PidFrom(folder.file("stray"))));
    EXPECT_EQ(std::filesystem::exists(folder.file("scan.csv")), c.scanFileKept);
    // The windows were served all along.
    EXPECT_GT(pumps, 10);
}

const StopCase kStopCases[] = {
    {"SweepFinishingWithinTheGraceIsKept",
     {{"FAKE_SLEEP", "0.2"}},
     {std::chrono::seconds(30), std::chrono::seconds(30)},
     RunEnd::Finished,
     true},
    // A long second grace: a busy machine may take a while to let the tool
    // act on SIGTERM, and the run ends as soon as it has.
    {"HangingToolIsTerminated",
     {{"FAKE_HANG", "1"}},
     {std::chrono::milliseconds(100), std::chrono::seconds(30)},
     RunEnd::Terminated,
     false},
    {"ToolIgnoringTermIsKilled",
     {{"FAKE_HANG", "1"}, {"FAKE_IGNORE_TERM", "1"}},
     kShortGrace,
     RunEnd::Killed,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopWhileRunning, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST_F(RtlPowerFolder, NoStopAskedForWaitsForTheTool) {
    ScopedEnv sleepTime("FAKE_SLEEP", "0.3");
    RunControl control;
    control.stopRequested = [] { return false; };
    control.grace = kShortGrace;
    EXPECT_EQ(RunRtlPower(folder.folder(), {"scan.csv"}, control), RunEnd::Finished);
}

TEST_F(RtlPowerFolder, AnErrorFromThePumpEndsTheTool) {
    ScopedEnv pidFile("FAKE_PID_FILE", folder.file("pid"));
    ScopedEnv hang("FAKE_HANG", "1");
    ScopedEnv ignoreTerm("FAKE_IGNORE_TERM", "1");
    RunControl control;
    control.pump = [this] {
        if (std::filesystem::exists(folder.file("pid"))) {
            throw std::runtime_error("from a handler");
        }
    };
    EXPECT_THROW(RunRtlPower(folder.folder(), {"scan.csv"}, control), std::runtime_error);
    EXPECT_TRUE(Ended(PidFrom(folder.file("pid"))));
}

// belvane killed while rtl_power runs: the tool must not live on. The
// caller is a child process here, so that it can be killed; its parent
// becomes the subreaper of the orphaned tool and so sees how it ended.
TEST_F(RtlPowerFolder, ToolDiesWithItsCaller) {
    const std::string pidFile = folder.file("pid");
    const pid_t reaper = ::fork();
    ASSERT_GE(reaper, 0);
    if (reaper == 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const pid_t caller = ::fork();
        if (caller == 0) {
            ::setenv("FAKE_PID_FILE", pidFile.c_str(), 1);
            ::setenv("FAKE_HANG", "1", 1);
            ::setenv("FAKE_IGNORE_TERM", "1", 1);
            try {
                RunRtlPower(folder.folder(), {"scan.csv"}, RunControl{});
            } catch (...) {
            }
            ::_exit(0);
        }
        const pid_t tool = PidFrom(pidFile);
        ::kill(caller, SIGKILL);
        ::waitpid(caller, nullptr, 0);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 2000 && done == 0; ++i) {
            done = ::waitpid(tool, &status, WNOHANG);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::_exit(done == tool && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reaper, &status, 0), reaper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the tool outlived its caller or did not die of SIGKILL";
}

} // namespace
} // namespace belvane
