// Per-sweep display work of the main window for the largest sweep
// (24 MHz to 1.7 GHz at a 1k step: 599 hops of 4097 bins, about 2.45 million
// bins): refilling the three chart series, one chart repaint, the waterfall
// row and one waterfall paint. Runs offscreen.
#include "ChartDisplay.h"
#include "MainWindow.h"
#include "ResidentMemory.h"
#include "WaterfallDisplay.h"
#include "WindowBenchmarks.h"

#include <QTemporaryDir>
#include <belvane/peaks.h>
#include <belvane/settings.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int kBins = 599 * 4097;
constexpr std::int32_t kFrom = 24000000;
constexpr std::int32_t kTill = 1700000000;

// A window's chart and waterfall after a full-size sweep was read: noise
// floor with carriers, frequencies and peak marks computed as FindPeaks does
// in the sweep; maximums, peak dots and the automatic level axis shown.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> form;
    belvane::SweepArrays arrays;
    belvane::MonitorList monitorList;
    belvane::ScanSettings settings;
    std::vector<double> levelsA, levelsB;

    explicit Fixture(QSize size) {
        form = std::make_unique<MainWindow>(dir.path());
        form->resize(size);
        form->show();
        settings.DrawMaxPower = true;
        settings.MarkPeaks = true;
        settings.AutoAxis = true;
        settings.FromMHZ = kFrom;
        settings.TillMHZ = kTill;
        settings.StepSize = "1k";

        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 1.5);
        levelsA.resize(kBins);
        levelsB.resize(kBins);
        for (int i = 0; i < kBins; ++i) {
            const double carrier = (i % 40000 < 30) ? 40.0 - (i % 40000) : 0.0;
            levelsA[static_cast<std::size_t>(i)] = -75.0 + noise(random) + carrier;
            levelsB[static_cast<std::size_t>(i)] = -75.0 + noise(random) + carrier;
        }
        belvane::SizeArrays(arrays, kBins - 1);
        arrays.Levels = levelsA;
        arrays.MaxLevels = levelsA;
        belvane::FindPeaks(arrays, kFrom, kTill, "1k", monitorList);
        QCoreApplication::processEvents();
    }

    // Alternates two sweeps' levels so no step sees the same data twice.
    void nextSweep(std::size_t n) {
        const std::vector<double>& src = (n % 2) ? levelsB : levelsA;
        std::copy(src.begin(), src.end(), arrays.Levels.begin());
    }

    void addWaterfallRow() {
        form->waterfall().AddWaterfallRow(arrays.Levels, settings.WFColor, false);
    }
    void fillSeries() {
        form->spectrum().FillSeries(arrays, settings.LevelColor, settings.MaxColor);
    }

    // The display steps of a sweep, in the sweep's order.
    void displaySweep() {
        addWaterfallRow();
        fillSeries();
        form->spectrum().ApplyChartSettings(settings);
        form->spectrum().DrawChartCursor();
        form->waterfall().DrawWaterfallCursor();
    }
};

// Windows by size; released before the application object.
std::map<std::pair<int, int>, std::unique_ptr<Fixture>> g_fixtures;

Fixture& fixture(QSize size) {
    auto& slot = g_fixtures[{size.width(), size.height()}];
    if (!slot)
        slot = std::make_unique<Fixture>(size);
    return *slot;
}

QSize sizeOf(const benchmark::State& state) {
    return QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void BM_DisplaySweep(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    std::size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.nextSweep(n++);
        state.ResumeTiming();
        f.displaySweep();
    }
    state.counters["bins"] = kBins;
}
BENCHMARK(BM_DisplaySweep)
    ->Args({764, 460})
    ->Args({1600, 900})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FillSeries(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state)
        f.fillSeries();
}
BENCHMARK(BM_FillSeries)->Args({764, 460})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChartRepaint(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    f.fillSeries();
    for (auto _ : state)
        f.form->spectrum().DrawChartCursor();
}
BENCHMARK(BM_ChartRepaint)
    ->Args({764, 460})
    ->Args({1600, 900})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WaterfallRow(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state)
        f.addWaterfallRow();
}
BENCHMARK(BM_WaterfallRow)->Args({764, 460})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaterfallPaint(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state)
        f.form->waterfall().DrawWaterfallCursor();
}
BENCHMARK(BM_WaterfallPaint)
    ->Args({764, 460})
    ->Args({1600, 900})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Resident memory across many full-size sweeps: once the arrays, series and
// image are sized, a sweep allocates nothing that it keeps.
void BM_DisplayMemory(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    f.displaySweep();
    f.displaySweep();
    const long before = residentKiB();
    long afterTenth = 0;
    std::size_t n = 0;
    for (auto _ : state) {
        f.nextSweep(n++);
        f.displaySweep();
        QCoreApplication::processEvents();
        if (n == static_cast<std::size_t>(state.max_iterations / 10))
            afterTenth = residentKiB();
    }
    const long after = residentKiB();
    state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
    state.counters["rss_after_MiB"] = static_cast<double>(after) / 1024.0;
    // Growth over the first tenth of the sweeps and over the other nine tenths.
    state.counters["growth_first_KiB"] = static_cast<double>(afterTenth - before);
    state.counters["growth_rest_KiB"] = static_cast<double>(after - afterTenth);
    state.counters["sweeps"] = static_cast<double>(n);
}
BENCHMARK(BM_DisplayMemory)
    ->Args({764, 460})
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, nullptr, [] { g_fixtures.clear(); });
}
