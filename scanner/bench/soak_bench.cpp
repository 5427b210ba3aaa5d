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
//                                                (about 8 minutes)
//   soak_bench --benchmark_filter=RealRtlPower   the 200 sweeps of 1 s each
//                                                (about 4 minutes)
// The window's soak, with the displays, is belvane_soak_bench.
#include "soak_support.h"

#include <belvane/core.h>
#include <benchmark/benchmark.h>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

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

    soak::Sampler sampler;
    long sweeps = 0;
    for (auto _ : state) {
        const belvane::SweepRequest request = belvane::CheckScanSettings(settings);
        const belvane::ToolArguments arguments = belvane::BuildArguments(settings);
        belvane::RunRtlPower(program.folder(), arguments.argv, control);
        const int highIndex = belvane::ReadRtlPowerSweep(list, program.folder(), request);
        belvane::SizeArrays(arrays, highIndex);
        belvane::ParseLevels(list, highIndex, arrays);
        belvane::AddWaterfallRow(image, arrays.Levels, settings.WFColor);
        belvane::FindPeaks(arrays, settings.FromMHZ, settings.TillMHZ, settings.StepSize, monitor);
        monitor.enforceCapacity();

        state.PauseTiming();
        sampler.afterSweep(state, ++sweeps);
        state.ResumeTiming();
    }
    state.counters["bins"] = arrays.HighIndex + 1;
    sampler.finish(state, soak::StartedPids(program.path()));
}

// 1000 sweeps of the largest real range through a stand-in that copies a
// prepared scan.csv of 20 MB.
void BM_CopyingStandIn(benchmark::State& state) {
    ProgramFolder program;
    WriteFile(program.path() / "source.csv", LargestSweep());
    program.addExecutable("rtl_power", soak::kCopyingStandIn);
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
    program.addExecutable("rtl_power", soak::NotingLauncher(DEMO_RTL_POWER));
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
