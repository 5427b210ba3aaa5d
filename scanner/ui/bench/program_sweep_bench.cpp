// One full sweep through the whole program: the main window (offscreen) runs
// the system's rtl_power on the virtual receiver, or the system's
// hackrf_sweep on the virtual HackRF, in its program folder, reads the
// scan.csv it wrote and updates every display. The program folder's tool is
// wrapped by a small program (tool_timer.cpp) that notes when the tool's
// launcher started and ended, so each sweep's time splits into the tool's
// and belvane's own (before the start: removing the old file, arguments,
// process start; after the end: noticing the exit, reading and converting
// the levels, waterfall row, peaks, chart). The timer's own start and end
// count as belvane's; the launcher's shell (which sets up the virtual
// device) counts as the tool's.
// The sweeps: 24 MHz to 1.7 GHz at 1k with rtl_power (599 hops, about 2.45
// million bins); 1 MHz to 6 GHz at 1 MHz and at 100 kHz bins with
// hackrf_sweep, one pass (-1) and the default 32 passes averaged (-N 32).
#include "MainWindow.h"
#include "WindowBenchmarks.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <belvane/scan_file.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Seconds since the epoch on the clock the tool timer reads.
double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr const char* kReceiverConfig =
    "devices = 1\n"
    "noise_dbfs = -42\n"
    "carrier = 88.6M -31\ncarrier = 94.7M -22\ncarrier = 99.9M -28\ncarrier = 102.4M -25\n"
    "carrier = 433.92M -40\ncarrier = 868.3M -45\ncarrier = 1090M -35\n";

constexpr const char* kSettings = "[App]\nFromMHZ=24000000\nTillMHZ=1700000000\nStepSizeT=1k\n"
                                  "TunerAGC=1\nDrawMax=1\nAutoAxis=1\nMarkPeaks=1\n";

constexpr const char* kHackrfConfig =
    "boards = 1\n"
    "noise_dbfs = -45\n"
    "carrier = 94.7M -25\ncarrier = 433.92M -35\ncarrier = 868.3M -40\ncarrier = 1090M -35\n"
    "carrier = 2437M -30\ncarrier = 2450.5M -28\ncarrier = 5800M -38\n";

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

double readTime(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() : 0.0;
}

// CPU time of the children that have ended and been waited for, seconds.
double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The program folder and a window over it; empty `error` when ready.
struct Program {
    QTemporaryDir inputs;
    QTemporaryDir dir;
    QString folder;
    QString tool;
    std::string error;
    std::unique_ptr<MainWindow> form;

    Program(const QString& toolName, const QByteArray& settingsText) : tool(toolName) {
        folder = dir.path() + '/';
        const QString config = inputs.filePath("receiver.conf");
        const QString hackrfConfig = inputs.filePath("hackrf.conf");
        const QString settings = inputs.filePath("belvane.ini");
        if (!writeFile(config, kReceiverConfig) || !writeFile(hackrfConfig, kHackrfConfig) ||
            !writeFile(settings, settingsText)) {
            error = "cannot write the inputs";
            return;
        }
        QProcess layout;
        layout.start(MAKE_PROGRAM_FOLDER,
                     {"--hackrf", HACKRF_LIB_DIR, hackrfConfig, BELVANE_EXECUTABLE,
                      RECEIVER_LIB_DIR, folder, config, settings});
        if (!layout.waitForFinished(60000) || layout.exitCode() != 0) {
            error = "make-program-folder failed: " + layout.readAllStandardError().toStdString();
            return;
        }
        // The launcher that make-program-folder installed runs behind the
        // timer, which notes its start and end.
        if (!QFile::rename(folder + tool, folder + tool + ".launcher") ||
            !QFile::copy(TOOL_TIMER, folder + tool)) {
            error = "cannot wrap " + tool.toStdString();
            return;
        }
        form = std::make_unique<MainWindow>(folder);
        form->show();
        QCoreApplication::processEvents();
    }
};

// Runs one sweep per iteration and reports the tool's time and belvane's.
void RunFullSweeps(benchmark::State& state, const QString& tool, const QByteArray& settings) {
    Program program(tool, settings);
    if (!program.error.empty()) {
        state.SkipWithError(program.error.c_str());
        return;
    }
    MainWindow& form = *program.form;

    // An error box would wait for a click: note its text and close it.
    QString errorText;
    QTimer errorWatch;
    QObject::connect(&errorWatch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                errorText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
    });
    errorWatch.start(20);
    // One sweep per Start: Stop is clicked as soon as the sweep is done.
    auto* startStop = form.findChild<QPushButton*>("StartStop");
    QObject::connect(&form, &MainWindow::SweepDone,
                     [startStop] { QTimer::singleShot(0, [startStop] { startStop->click(); }); });

    double toolTime = 0.0, toolCpu = 0.0, before = 0.0, after = 0.0, sweep = 0.0;
    for (auto _ : state) {
        const double cpuStart = childrenCpuSeconds();
        const double start = wallClock();
        startStop->click(); // returns when the loop has ended
        const double end = wallClock();
        if (!errorText.isEmpty() || form.scanRunning()) {
            state.SkipWithError(("the sweep failed: " + errorText.toStdString()).c_str());
            return;
        }
        const double toolStart = readTime(program.folder + tool + ".start");
        const double toolEnd = readTime(program.folder + tool + ".end");
        sweep += end - start;
        toolTime += toolEnd - toolStart;
        toolCpu += childrenCpuSeconds() - cpuStart;
        before += toolStart - start;
        after += end - toolEnd;
    }
    using benchmark::Counter;
    const std::string name = tool.toStdString();
    state.counters["bins"] = form.arrays().HighIndex + 1;
    state.counters[name + "_s"] = Counter(toolTime, Counter::kAvgIterations);
    state.counters[name + "_cpu_s"] = Counter(toolCpu, Counter::kAvgIterations);
    state.counters["belvane_s"] = Counter(before + after, Counter::kAvgIterations);
    state.counters["belvane_before_s"] = Counter(before, Counter::kAvgIterations);
    state.counters["belvane_after_s"] = Counter(after, Counter::kAvgIterations);
    state.counters["belvane_share_pct"] = sweep > 0.0 ? 100.0 * (before + after) / sweep : 0.0;
}

void BM_ProgramFullSweep_24M_1700M_1k(benchmark::State& state) {
    RunFullSweeps(state, "rtl_power", kSettings);
}
BENCHMARK(BM_ProgramFullSweep_24M_1700M_1k)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// range(0): the step in Hz; range(1): passes averaged into a sweep.
void BM_ProgramHackrfSweep_1M_6000M(benchmark::State& state) {
    const QByteArray settings = "[App]\nFromMHZ=1000000\nTillMHZ=6000000000\nStepSizeT=" +
                                QByteArray::number(state.range(0)) +
                                "\nDrawMax=1\nAutoAxis=1\nMarkPeaks=1\n[Receiver]\nReceiver=1\n"
                                "HackRFSweeps=" +
                                QByteArray::number(state.range(1)) + "\n";
    RunFullSweeps(state, "hackrf_sweep", settings);
}
BENCHMARK(BM_ProgramHackrfSweep_1M_6000M)
    ->ArgNames({"step_hz", "passes"})
    ->Args({1000000, 1})
    ->Args({100000, 1})
    ->Args({1000000, 32})
    ->Args({100000, 32})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The devices hear what the program folder's configuration says.
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("VIRTUAL_RECEIVER_") || text.starts_with("VIRTUAL_HACKRF_")) {
            names.emplace_back(text.substr(0, text.find('=')));
        }
    }
    for (const std::string& name : names) {
        ::unsetenv(name.c_str());
    }
    return RunWindowBenchmarks(argc, argv);
}
