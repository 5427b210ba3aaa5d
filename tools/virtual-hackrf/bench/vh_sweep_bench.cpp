// hackrf_sweep's time for one sweep of 1 MHz to 6 GHz on the virtual HackRF
// (the part of a belvane sweep that is not belvane's own), and how fast the
// board synthesises its transfers.
#include "rtl_power_run.h"
#include "vh_sweep.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Broadcast, ISM, mobile and satellite carriers spread over the whole range.
const char* kCarriers = "98.5M:-28,101.1M:-31,433.92M:-40,446.006M:-38,868.3M:-35,935.2M:-30,"
                        "1090M:-36,1575.42M:-45,1842.5M:-32,2412M:-25,2437M:-30,2462M:-27,"
                        "3550M:-34,5180M:-33,5500M:-37,5805M:-29";

void sweep(benchmark::State& state, const std::string& binWidth) {
    const fs::path dir = fs::temp_directory_path() / ("vh_sweep_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    double cpu = 0;
    size_t bins = 0, rows = 0;
    for (auto _ : state) {
        const auto run = vr::runWithStandIn(
            HACKRF_SWEEP_PATH, VH_LIB_DIR, {"-f", "1:6000", "-w", binWidth, "-1", "-r", "scan.csv"},
            {{"VIRTUAL_HACKRF_CARRIERS", kCarriers}, {"VIRTUAL_HACKRF_NOISE_DBFS", "-45"}}, dir);
        if (run.exitCode != 0) {
            state.SkipWithError(("hackrf_sweep failed: " + run.output).c_str());
            break;
        }
        cpu += run.cpuSeconds;
        state.PauseTiming();
        const auto scan = vr::readScanCsv(dir / "scan.csv");
        rows = scan.size();
        bins = 0;
        for (const auto& row : scan)
            bins += row.levels.size();
        state.ResumeTiming();
    }
    fs::remove_all(dir);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bins"] = static_cast<double>(bins);
    state.counters["hackrf_sweep_cpu_s"] =
        benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// One full sweep: 300 steps of 20 MHz, two tunings each.
void BM_HackrfSweepFull_1M_6000M_1MHzBins(benchmark::State& state) {
    sweep(state, "1000000");
}
BENCHMARK(BM_HackrfSweepFull_1M_6000M_1MHzBins)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_HackrfSweepFull_1M_6000M_100kHzBins(benchmark::State& state) {
    sweep(state, "100000");
}
BENCHMARK(BM_HackrfSweepFull_1M_6000M_100kHzBins)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Synthesis of one transfer (16 blocks of 8192 samples) with two carriers
// in the tuned band.
void BM_SynthesiseTransfer(benchmark::State& state) {
    vr_band band;
    vr_band_defaults(&band);
    band.noise_dbfs = -45;
    band.carriers[band.carrier_count++] = {2412e6, -25};
    band.carriers[band.carrier_count++] = {2417e6, -30};
    const uint16_t range[] = {2400, 2420};
    vh_sweep_plan plan;
    vh_sweep_plan_init(&plan, range, 1, BYTES_PER_BLOCK, 20000000, 7500000, INTERLEAVED);
    vh_sweeper sweeper;
    vh_sweeper_init(&sweeper, &plan, &band, 1, 20000000);
    std::vector<uint8_t> transfer(16 * BYTES_PER_BLOCK);
    for (auto _ : state) {
        for (size_t i = 0; i < 16; ++i)
            vh_sweeper_next_block(&sweeper, transfer.data() + i * BYTES_PER_BLOCK);
        benchmark::DoNotOptimize(transfer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(transfer.size()));
}
BENCHMARK(BM_SynthesiseTransfer);

} // namespace

BENCHMARK_MAIN();
