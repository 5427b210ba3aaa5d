// rtl_power's wall time for one sweep through the virtual receiver (the part
// of a belvane sweep that is not belvane's own), and how fast the receiver
// synthesises samples.
#include "rtl_power_run.h"
#include "vr_signal.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* kDemoCarriers =
    "88.6M:-31,91.3M:-38,94.7M:-22,97.1M:-42,99.9M:-28,102.4M:-25,104.8M:-36,106.5M:-30,"
    "433.92M:-40,868.3M:-45,1090M:-35";

void sweep(benchmark::State& state, const std::string& range) {
    const fs::path dir = fs::temp_directory_path() / ("vr_sweep_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    double cpu = 0;
    size_t bins = 0, hops = 0;
    for (auto _ : state) {
        const auto run = vr::runRtlPower(
            RTL_POWER_PATH, VR_LIB_DIR, {"-f", range, "-1", "-i", "1s", "scan.csv"},
            {{"VIRTUAL_RECEIVER_CARRIERS", kDemoCarriers}, {"VIRTUAL_RECEIVER_NOISE_DBFS", "-42"}},
            dir);
        if (run.exitCode != 0) {
            state.SkipWithError(("rtl_power failed: " + run.output).c_str());
            break;
        }
        cpu += run.cpuSeconds;
        state.PauseTiming();
        const auto scan = vr::readScanCsv(dir / "scan.csv");
        hops = scan.size();
        bins = 0;
        for (const auto& hop : scan)
            bins += hop.levels.size();
        state.ResumeTiming();
    }
    fs::remove_all(dir);
    state.counters["hops"] = static_cast<double>(hops);
    state.counters["bins"] = static_cast<double>(bins);
    state.counters["rtl_power_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// One full sweep as belvane runs it: 2.45 million bins in 599 hops.
void BM_RtlPowerFullSweep_24M_1700M_1k(benchmark::State& state) {
    sweep(state, "24000000:1700000000:1k");
}
BENCHMARK(BM_RtlPowerFullSweep_24M_1700M_1k)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

// The sweep the end-to-end tests run.
void BM_RtlPowerSweep_88M_108M_100k(benchmark::State& state) {
    sweep(state, "88000000:108000000:100k");
}
BENCHMARK(BM_RtlPowerSweep_88M_108M_100k)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Synthesis of one 16384-byte read (rtl_power's block) with the demo band's
// carriers in the passband.
void BM_SynthesiseRead(benchmark::State& state) {
    vr_band cfg;
    vr_band_defaults(&cfg);
    cfg.noise_dbfs = -42;
    const double carriers[][2] = {{99.9e6, -28}, {100.3e6, -40}, {100.7e6, -50}, {99.2e6, -35}};
    for (const auto& c : carriers)
        cfg.carriers[cfg.carrier_count++] = {c[0], c[1]};
    vr_stream stream;
    vr_stream_init(&stream, &cfg, 1);
    vr_stream_tune(&stream, 100000000, 2800000, 0);
    std::vector<uint8_t> buf(16384);
    for (auto _ : state) {
        vr_stream_fill(&stream, buf.data(), buf.size());
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(buf.size() / 2));
}
BENCHMARK(BM_SynthesiseRead);

} // namespace

BENCHMARK_MAIN();
