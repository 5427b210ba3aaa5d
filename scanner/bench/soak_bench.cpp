// Soak of the scanner core's sweep cycle: every sweep checks the settings,
// runs rtl_power (a stand-in that copies a prepared scan.csv, or the system's
// rtl_power on the virtual receiver), reads the sweep with its completeness
// check, converts the levels, adds a waterfall row and finds the peaks, as
// the main window does. Every 100 sweeps the resident size and the number
// of open descriptors are sampled; after the run no started process may be
// left. A benchmark fails (SkipWithError) when descriptors grow, a process
// is left over, or the resident size grows by more than 8 MB after the
// first 100 sweeps.
//
//   soak_bench                                   both soaks
//   soak_bench --benchmark_filter=CopyingStandIn the 1000 sweeps of 20 MB
//                                                (about 2 minutes)
//   soak_bench --benchmark_filter=RealRtlPower   the 200 sweeps of 1 s each
//                                                (about 4 minutes)
#include <belvane/core.h>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSampleEvery = 100;
constexpr long kAllowedGrowthKb = 8 * 1024;

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own
}

// The process has ended: gone, or a zombie that is not ours to reap.
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
}

// Processes whose parent is this one (a child not reaped would show here).
int OwnChildren() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        std::string parent;
        rest >> state >> parent;
        count += parent == self ? 1 : 0;
    }
    return count;
}

// A scan.csv of 24 MHz to 1.7 GHz at 1k as rtl_power writes it: 599 hops of
// 2797996 Hz, 4096 bins of 683.10 Hz and the last one repeated.
std::string LargestSweep() {
    std::mt19937 random(14);
    std::normal_distribution<double> noise(-35.0, 1.5);
    std::string text;
    char number[32];
    for (long hop = 0; hop < 599; ++hop) {
        const long low = 24000000 + hop * 2797996;
        text += "2026-12-14, 14:05:09, " + std::to_string(low) + ", " +
                std::to_string(low + 2797996) + ", 683.10, 12";
        for (int bin = 0; bin < 4097; ++bin) {
            const double level = noise(random) + (bin % 700 == 350 ? 30.0 : 0.0);
            const auto end =
                std::to_chars(number, number + sizeof number, level, std::chars_format::fixed, 2)
                    .ptr;
            text += ", ";
            text.append(number, end);
        }
        text += '\n';
    }
    return text;
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A program folder, removed afterwards; each start of its rtl_power notes
// its process id in pids.
class ProgramFolder {
public:
    ProgramFolder() {
        m_path = fs::temp_directory_path() / ("belvane-soak-" + std::to_string(::getpid()));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ProgramFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const fs::path& path() const { return m_path; }
    std::string folder() const { return m_path.string() + "/"; }

    void addExecutable(const std::string& name, const std::string& script) {
        WriteFile(m_path / name, script);
        fs::permissions(m_path / name, fs::perms::owner_all);
    }

    std::vector<pid_t> startedPids() const {
        std::ifstream in(m_path / "pids");
        std::vector<pid_t> pids;
        for (long pid = 0; in >> pid;) {
            pids.push_back(static_cast<pid_t>(pid));
        }
        return pids;
    }

private:
    fs::path m_path;
};

void Soak(benchmark::State& state, ProgramFolder& program, const belvane::ScanSettings& settings) {
    belvane::LevelTexts list;
    belvane::SweepArrays arrays;
    belvane::MonitorList monitor;
    belvane::WaterfallImage image;
    belvane::RunControl control;
    control.pump = [] {};
    control.stopRequested = [] { return false; };

    long sweeps = 0;
    long residentAfterFirst = 0;
    long residentMost = 0;
    int descriptorsAfterFirst = 0;
    int descriptorsMost = 0;
    for (auto _ : state) {
        const belvane::SweepRequest request = belvane::CheckScanSettings(settings);
        const belvane::RtlPowerArguments arguments = belvane::BuildArguments(settings);
        belvane::RunRtlPower(program.folder(), arguments.argv, control);
        const int highIndex = belvane::ReadRtlPowerSweep(list, program.folder(), request);
        belvane::SizeArrays(arrays, highIndex);
        belvane::ParseLevels(list, highIndex, arrays);
        belvane::AddWaterfallRow(image, arrays.Levels, settings.WFColor);
        belvane::FindPeaks(arrays, settings.FromMHZ, settings.TillMHZ, settings.StepSize, monitor);
        monitor.enforceCapacity();

        if (++sweeps % kSampleEvery == 0) {
            state.PauseTiming();
            const long resident = ResidentKb();
            const int descriptors = OpenDescriptors();
            char name[32];
            std::snprintf(name, sizeof name, "rss_kB@%04ld", sweeps);
            state.counters[name] = static_cast<double>(resident);
            std::snprintf(name, sizeof name, "fds@%04ld", sweeps);
            state.counters[name] = descriptors;
            if (sweeps == kSampleEvery) {
                residentAfterFirst = resident;
                descriptorsAfterFirst = descriptors;
            }
            residentMost = std::max(residentMost, resident);
            descriptorsMost = std::max(descriptorsMost, descriptors);
            state.ResumeTiming();
        }
    }

    int leftOver = OwnChildren();
    for (const pid_t pid : program.startedPids()) {
        leftOver += Ended(pid) ? 0 : 1;
    }
    state.counters["bins"] = arrays.HighIndex + 1;
    state.counters["tools_started"] = static_cast<double>(program.startedPids().size());
    state.counters["left_over_processes"] = leftOver;
    state.counters["rss_growth_kB"] = static_cast<double>(residentMost - residentAfterFirst);
    if (descriptorsMost != descriptorsAfterFirst) {
        state.SkipWithError("open descriptors grew");
    } else if (leftOver != 0) {
        state.SkipWithError("a started process is left over");
    } else if (residentMost - residentAfterFirst > kAllowedGrowthKb) {
        state.SkipWithError("resident size grew after the first sweeps");
    }
}

// 1000 sweeps of the largest real range through a stand-in that copies a
// prepared scan.csv of 20 MB.
void BM_CopyingStandIn(benchmark::State& state) {
    ProgramFolder program;
    WriteFile(program.path() / "source.csv", LargestSweep());
    program.addExecutable("rtl_power", "#!/bin/sh\n"
                                       "echo $$ >> pids\n"
                                       "for last in \"$@\"; do :; done\n"
                                       "exec cp source.csv \"$last\"\n");
    belvane::ScanSettings settings;
    settings.FromMHZ = 24000000;
    settings.TillMHZ = 1700000000;
    settings.StepSize = "1k";
    Soak(state, program, settings);
}
BENCHMARK(BM_CopyingStandIn)->Iterations(1000)->Unit(benchmark::kMillisecond);

// 200 sweeps of the FM band through the system's rtl_power on the virtual
// receiver (each at least the integration interval of 1 s).
void BM_RealRtlPower(benchmark::State& state) {
    ProgramFolder program;
    fs::create_directories(program.path() / "lib");
    fs::copy_file(fs::path(RECEIVER_LIB_DIR) / "librtlsdr.so.0",
                  program.path() / "lib" / "librtlsdr.so.0");
    WriteFile(program.path() / "virtual-receiver.conf",
              "devices = 1\nnoise_dbfs = -42\ncarrier = 94.7M -22\ncarrier = 99.9M -28\n");
    std::ifstream launcher(DEMO_RTL_POWER);
    const std::string script((std::istreambuf_iterator<char>(launcher)),
                             std::istreambuf_iterator<char>());
    // The demo launcher, noting each start; it execs rtl_power, so the
    // noted id is rtl_power's own.
    program.addExecutable("rtl_power", "#!/bin/sh\necho $$ >> \"$(dirname -- \"$0\")/pids\"\n" +
                                           script.substr(script.find('\n') + 1));
    belvane::ScanSettings settings;
    settings.FromMHZ = 88000000;
    settings.TillMHZ = 108000000;
    settings.StepSize = "100k";
    settings.TunerAGC = true;
    Soak(state, program, settings);
}
BENCHMARK(BM_RealRtlPower)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
