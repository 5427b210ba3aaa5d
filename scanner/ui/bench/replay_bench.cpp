// Replay "as fast as possible" beside the sweep cycle's own work for the same
// sweeps, side by side in one run, offscreen:
//   pipeline  each sweep's scan text, held in memory, through the steps that
//             follow rtl_power in a live sweep: the scan reader, the arrays,
//             the level conversion, the waterfall row, peaks and the monitor
//             list, the chart refill and repaint, the waterfall paint, the
//             status texts "Scanning ..." and "Ready..."; then one pass of
//             the event loop, as the sweep loop makes
//   replay    the same sweeps from a recording file: finding its sweeps,
//             reading each one from the file, the completeness check, then
//             the same steps, one sweep per timer event
// Two recordings: 100 sweeps of 88-108 MHz at 10k (8 hops of 257 levels) and
// 5 sweeps of 24 MHz-1.7 GHz at 1k (599 hops of 4097 levels, about 20 MB a
// sweep). Counters: sweeps per second, and for the replay the resident
// memory after its first sweep and its growth from there to the last. The
// summary at the end gives replay / pipeline for real and CPU time (process
// CPU, all threads) against the required 1.5.
#include "MainWindow.h"
#include "ResidentMemory.h"
#include "WindowBenchmarks.h"

#include <QAction>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

// A recording's shape, as rtl_power plans the range.
struct Recording {
    const char* name;
    int sweeps;
    int hops;
    int levelsPerHop; // the hop's bins and the repeated last one
    std::int32_t fromHz;
    std::int32_t tillHz;
    const char* binText; // the bin width as rtl_power prints it
};

const Recording kFm10k{"fm_88_108_10k_x100", 100, 8, 257, 88000000, 108000000, "9765.62"};
const Recording kFull1k{"full_24_1700_1k_x5", 5, 599, 4097, 24000000, 1700000000, "683.10"};

// Sweep `index` as rtl_power writes it: a noise floor around -35 dB with
// carriers standing out, two decimals, the last bin of each hop twice, the
// time field one second after the sweep before.
std::string MakeSweep(const Recording& r, int index) {
    std::mt19937 random(20261214u + static_cast<unsigned>(index));
    std::normal_distribution<double> noise(-35.0, 1.5);
    std::uniform_int_distribution<int> carrierEvery(200, 3000);
    std::uniform_real_distribution<double> carrierLevel(10.0, 40.0);
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-14, 14:%02d:%02d", index / 60 % 60, index % 60);
    const double hopWidth = double(r.tillHz - r.fromHz) / r.hops;
    std::string text;
    text.reserve(static_cast<std::size_t>(r.hops) *
                 (static_cast<std::size_t>(r.levelsPerHop) * 8 + 80));
    int nextCarrier = carrierEvery(random);
    char number[32];
    for (int hop = 0; hop < r.hops; ++hop) {
        const auto low = static_cast<long>(r.fromHz + hop * hopWidth);
        const auto high = static_cast<long>(r.fromHz + (hop + 1) * hopWidth);
        text += std::string(time) + ", " + std::to_string(low) + ", " + std::to_string(high) +
                ", " + r.binText + ", 12";
        double level = 0.0;
        for (int bin = 0; bin < r.levelsPerHop; ++bin) {
            if (bin < r.levelsPerHop - 1) {
                level = noise(random);
                if (--nextCarrier <= 0) {
                    level += carrierLevel(random);
                    nextCarrier = carrierEvery(random);
                }
            }
            std::snprintf(number, sizeof number, ", %.2f", level);
            text += number;
        }
        text += "\n";
    }
    return text;
}

// One window and the recordings' files for the whole run.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> form;
    std::map<std::string, QString> files;

    Fixture() {
        form = std::make_unique<MainWindow>(dir.path());
        form->show();
        form->findChild<QAction*>("ReplayFast")->trigger();
        for (const Recording* r : {&kFm10k, &kFull1k}) {
            const QString file = dir.filePath(QString(r->name) + ".csv");
            std::ofstream out(file.toStdString(), std::ios::binary);
            for (int i = 0; i < r->sweeps; ++i)
                out << MakeSweep(*r, i);
            files[r->name] = file;
        }
    }
};

// Made at the first benchmark, released before the application object.
std::unique_ptr<Fixture> g_fixture;

Fixture& fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void Pipeline(benchmark::State& state, const Recording& r) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (int i = 0; i < r.sweeps; ++i) {
            state.PauseTiming();
            const std::string text = MakeSweep(r, i);
            state.ResumeTiming();
            f.form->ShowScanText(text, r.fromHz, r.tillHz);
            QCoreApplication::processEvents();
        }
    }
    state.counters["sweeps_per_s"] =
        benchmark::Counter(double(r.sweeps), benchmark::Counter::kIsIterationInvariantRate);
}

void Replay(benchmark::State& state, const Recording& r) {
    Fixture& f = fixture();
    long afterFirst = 0;
    long atLast = 0;
    int shown = 0;
    QEventLoop loop;
    const auto connection = QObject::connect(f.form.get(), &MainWindow::SweepDone, [&] {
        ++shown;
        if (shown == 1)
            afterFirst = residentKiB();
        if (shown == r.sweeps)
            atLast = residentKiB();
        if (!f.form->replaying())
            loop.quit();
    });
    // A replay that fails ends without its last sweep.
    QTimer failed;
    QObject::connect(&failed, &QTimer::timeout, [&] {
        if (!f.form->replaying())
            loop.quit();
    });
    failed.start(100);
    long growth = 0;
    for (auto _ : state) {
        shown = 0;
        f.form->StartReplay(f.files[r.name]);
        loop.exec();
        if (shown != r.sweeps)
            state.SkipWithError("the replay did not show every sweep");
        growth = std::max(growth, atLast - afterFirst);
    }
    QObject::disconnect(connection);
    state.counters["sweeps_per_s"] =
        benchmark::Counter(double(r.sweeps), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_after_1st_MiB"] = double(afterFirst) / 1024.0;
    state.counters["rss_growth_KiB"] = double(growth);
}

BENCHMARK_CAPTURE(Pipeline, fm_88_108_10k_x100, kFm10k)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(Replay, fm_88_108_10k_x100, kFm10k)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(Pipeline, full_24_1700_1k_x5, kFull1k)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(Replay, full_24_1700_1k_x5, kFull1k)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Console output as usual, then replay / pipeline per recording.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    // With --benchmark_repetitions the medians count, else the one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !m_medians.count(name)))
                m_times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (median)
                m_medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nreplay / pipeline (required: at most 1.5)\n");
        for (const Recording* r : {&kFm10k, &kFull1k}) {
            const auto pipeline = find("Pipeline/" + std::string(r->name));
            const auto replay = find("Replay/" + std::string(r->name));
            if (!pipeline || !replay)
                continue;
            const double real = replay->first / pipeline->first;
            const double cpu = replay->second / pipeline->second;
            std::printf("%-22s real %.3f  cpu %.3f  %s\n", r->name, real, cpu,
                        real <= 1.5 && cpu <= 1.5 ? "ok" : "ABOVE 1.5");
        }
    }

private:
    const std::pair<double, double>* find(const std::string& prefix) const {
        for (const auto& [name, times] : m_times)
            if (name.rfind(prefix, 0) == 0)
                return &times;
        return nullptr;
    }
    std::map<std::string, std::pair<double, double>> m_times;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return RunWindowBenchmarks(argc, argv, &reporter, [&reporter] {
        reporter.printRatios();
        g_fixture.reset();
    });
}
