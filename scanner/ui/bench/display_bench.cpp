// Per-sweep display work of the main window for the largest sweep
// (24 MHz to 1.7 GHz at a 1k step: 599 hops of 4097 bins, about 2.45 million
// bins): refilling the three chart series, one chart repaint, the waterfall
// row and one waterfall paint. Runs offscreen.
#include "BelvaneApplication.h"
#include "LevelChart.h"
#include "MainForm.h"
#include "Widgets.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

constexpr int kBins = 599 * 4097;
constexpr std::int32_t kFrom = 24000000;
constexpr std::int32_t kTill = 1700000000;

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A window that has just read a full-size sweep: noise floor with carriers,
// frequencies and peak marks computed as FindPeaks does in the sweep.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    std::vector<double> levelsA, levelsB;

    explicit Fixture(QSize size) {
        form = std::make_unique<TForm1>(dir.path());
        form->resize(size);
        form->show();
        form->DrawMaxPower->setChecked(true);
        form->MarkPeaks->setChecked(true);
        form->AutoAxis->setChecked(true);
        form->FromMHZ->setValue(kFrom);
        form->TillMHZ->setValue(kTill);
        form->StepSize->setEditText("1k");

        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 1.5);
        levelsA.resize(kBins);
        levelsB.resize(kBins);
        for (int i = 0; i < kBins; ++i) {
            const double carrier = (i % 40000 < 30) ? 40.0 - (i % 40000) : 0.0;
            levelsA[static_cast<std::size_t>(i)] = -75.0 + noise(random) + carrier;
            levelsB[static_cast<std::size_t>(i)] = -75.0 + noise(random) + carrier;
        }
        belvane::SizeArrays(form->Arrays, kBins - 1);
        form->Arrays.Levels = levelsA;
        form->Arrays.MaxLevels = levelsA;
        belvane::FindPeaks(form->Arrays, kFrom, kTill, "1k", form->MonitorList);
        QCoreApplication::processEvents();
    }

    // Alternates two sweeps' levels so no step sees the same data twice.
    void nextSweep(std::size_t n) {
        const std::vector<double>& src = (n % 2) ? levelsB : levelsA;
        std::copy(src.begin(), src.end(), form->Arrays.Levels.begin());
    }

    void displaySweep() {
        form->AddWaterfallRow();
        form->FillSeries();
        form->ApplyChartSettings();
        form->DrawChartCursor();
        form->DrawWaterfallCursor();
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
        f.form->FillSeries();
}
BENCHMARK(BM_FillSeries)->Args({764, 460})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChartRepaint(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    f.form->FillSeries();
    for (auto _ : state)
        f.form->DrawChartCursor();
}
BENCHMARK(BM_ChartRepaint)
    ->Args({764, 460})
    ->Args({1600, 900})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WaterfallRow(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state)
        f.form->AddWaterfallRow();
}
BENCHMARK(BM_WaterfallRow)->Args({764, 460})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaterfallPaint(benchmark::State& state) {
    Fixture& f = fixture(sizeOf(state));
    for (auto _ : state)
        f.form->DrawWaterfallCursor();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BelvaneApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixtures.clear();
    return 0;
}
