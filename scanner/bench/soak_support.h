#pragma once

// What the soak benchmarks watch: resident size and open descriptors every
// 100 sweeps, and the processes that a run leaves behind.
#include "ResidentMemory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace soak {

inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process state letter and parent id from /proc/PID/stat, or "" when
// there is no such process.
inline std::pair<std::string, std::string> StateAndParent(const std::string& pid) {
    const std::string text = ReadText("/proc/" + pid + "/stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    std::string parent;
    rest >> state >> parent;
    return {state, parent};
}

// The process has ended: gone, or a zombie that is not ours to reap.
inline bool Ended(pid_t pid) {
    return ::kill(pid, 0) != 0 || StateAndParent(std::to_string(pid)).first == "Z";
}

// Processes whose parent is this one (a child not reaped would show here).
inline int OwnChildren() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            StateAndParent(name).second == self) {
            ++count;
        }
    }
    return count;
}

// The process ids a program folder's rtl_power noted in its file "pids".
inline std::vector<pid_t> StartedPids(const std::filesystem::path& folder) {
    std::ifstream in(folder / "pids");
    std::vector<pid_t> pids;
    for (long pid = 0; in >> pid;) {
        pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
}

// Samples every 100 sweeps into the benchmark's counters; at the end it
// fails the benchmark when descriptors grew, a started process is left over,
// or the resident size grew by more than 8 MB after the first 100 sweeps.
class Sampler {
public:
    static constexpr long kEvery = 100;
    static constexpr long kAllowedGrowthKb = 8 * 1024;

    void afterSweep(benchmark::State& state, long sweeps) {
        if (sweeps % kEvery != 0) {
            return;
        }
        const long resident = residentKiB();
        const int descriptors = OpenDescriptors();
        char name[32];
        std::snprintf(name, sizeof name, "rss_kB@%04ld", sweeps);
        state.counters[name] = static_cast<double>(resident);
        std::snprintf(name, sizeof name, "fds@%04ld", sweeps);
        state.counters[name] = descriptors;
        if (sweeps == kEvery) {
            m_residentFirst = resident;
            m_descriptorsFirst = descriptors;
        }
        m_residentMost = std::max(m_residentMost, resident);
        m_descriptorsMost = std::max(m_descriptorsMost, descriptors);
    }

    void finish(benchmark::State& state, const std::vector<pid_t>& started) {
        int leftOver = OwnChildren();
        for (const pid_t pid : started) {
            leftOver += Ended(pid) ? 0 : 1;
        }
        state.counters["tools_started"] = static_cast<double>(started.size());
        state.counters["left_over_processes"] = leftOver;
        state.counters["rss_growth_kB"] = static_cast<double>(m_residentMost - m_residentFirst);
        if (m_descriptorsMost != m_descriptorsFirst) {
            state.SkipWithError("open descriptors grew");
        } else if (leftOver != 0) {
            state.SkipWithError("a started process is left over");
        } else if (m_residentMost - m_residentFirst > kAllowedGrowthKb) {
            state.SkipWithError("resident size grew after the first sweeps");
        }
    }

private:
    long m_residentFirst = 0;
    long m_residentMost = 0;
    int m_descriptorsFirst = 0;
    int m_descriptorsMost = 0;
};

// The demo's rtl_power launcher (it execs the system's rtl_power on the
// virtual receiver in lib/ beside it), noting each start's id in "pids".
inline std::string NotingLauncher(const std::string& demoLauncher) {
    const std::string script = ReadText(demoLauncher);
    return "#!/bin/sh\necho $$ >> \"$(dirname -- \"$0\")/pids\"\n" +
           script.substr(script.find('\n') + 1);
}

// A stand-in that copies source.csv to the output file, noting its id.
inline constexpr const char* kCopyingStandIn = "#!/bin/sh\n"
                                               "echo $$ >> pids\n"
                                               "for last in \"$@\"; do :; done\n"
                                               "exec cp source.csv \"$last\"\n";

} // namespace soak
