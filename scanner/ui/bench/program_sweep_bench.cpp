// One full sweep of 24 MHz to 1.7 GHz at 1k (599 hops, about 2.45 million
// bins) through the whole program: the main window (offscreen) runs the
// system's rtl_power on the virtual receiver in its program folder, reads the
// scan.csv it wrote and updates every display. The program folder's rtl_power
// is wrapped by a script that notes when rtl_power started and ended, so each
// sweep's time splits into rtl_power's and belvane's own (before the start:
// removing the old file, arguments, process start; after the end: noticing
// the exit, reading and converting the levels, waterfall row, peaks, chart).
#include "BelvaneApplication.h"
#include "MainWindow.h"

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

namespace {

// Seconds since the epoch on the clock that `date +%s.%N` reads.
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

// Runs the launcher that make-program-folder installed and notes the start
// and end of rtl_power beside it.
constexpr const char* kTimingWrapper =
    "#!/bin/sh\n"
    "here=$(CDPATH='' cd -- \"$(dirname -- \"$0\")\" && pwd) || exit 127\n"
    "date +%s.%N > \"$here/rtl_power.start\"\n"
    "\"$here/rtl_power.launcher\" \"$@\"\n"
    "status=$?\n"
    "date +%s.%N > \"$here/rtl_power.end\"\n"
    "exit $status\n";

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

double readTime(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() : 0.0;
}

// The program folder and a window over it; empty `error` when ready.
struct Program {
    QTemporaryDir inputs;
    QTemporaryDir dir;
    QString folder;
    std::string error;
    std::unique_ptr<MainWindow> form;

    Program() {
        folder = dir.path() + '/';
        const QString config = inputs.filePath("receiver.conf");
        const QString settings = inputs.filePath("belvane.ini");
        if (!writeFile(config, kReceiverConfig) || !writeFile(settings, kSettings)) {
            error = "cannot write the inputs";
            return;
        }
        QProcess layout;
        layout.start(MAKE_PROGRAM_FOLDER,
                     {BELVANE_EXECUTABLE, RECEIVER_LIB_DIR, folder, config, settings});
        if (!layout.waitForFinished(60000) || layout.exitCode() != 0) {
            error = "make-program-folder failed: " + layout.readAllStandardError().toStdString();
            return;
        }
        if (!QFile::rename(folder + "rtl_power", folder + "rtl_power.launcher") ||
            !writeFile(folder + "rtl_power", kTimingWrapper) ||
            !QFile::setPermissions(folder + "rtl_power",
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            error = "cannot wrap rtl_power";
            return;
        }
        form = std::make_unique<MainWindow>(folder);
        form->show();
        QCoreApplication::processEvents();
    }
};

void BM_ProgramFullSweep_24M_1700M_1k(benchmark::State& state) {
    Program program;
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

    double rtlPower = 0.0, before = 0.0, after = 0.0, sweep = 0.0;
    for (auto _ : state) {
        const double start = wallClock();
        startStop->click(); // returns when the loop has ended
        const double end = wallClock();
        if (!errorText.isEmpty() || form.scanRunning()) {
            state.SkipWithError(("the sweep failed: " + errorText.toStdString()).c_str());
            return;
        }
        const double rtlStart = readTime(program.folder + "rtl_power.start");
        const double rtlEnd = readTime(program.folder + "rtl_power.end");
        sweep += end - start;
        rtlPower += rtlEnd - rtlStart;
        before += rtlStart - start;
        after += end - rtlEnd;
    }
    using benchmark::Counter;
    state.counters["bins"] = form.arrays().HighIndex + 1;
    state.counters["rtl_power_s"] = Counter(rtlPower, Counter::kAvgIterations);
    state.counters["belvane_s"] = Counter(before + after, Counter::kAvgIterations);
    state.counters["belvane_before_s"] = Counter(before, Counter::kAvgIterations);
    state.counters["belvane_after_s"] = Counter(after, Counter::kAvgIterations);
    state.counters["belvane_share_pct"] = sweep > 0.0 ? 100.0 * (before + after) / sweep : 0.0;
}
BENCHMARK(BM_ProgramFullSweep_24M_1700M_1k)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The receiver hears what the program folder's configuration says.
    for (const char* name : {"VIRTUAL_RECEIVER_CONFIG", "VIRTUAL_RECEIVER_DEVICES",
                             "VIRTUAL_RECEIVER_SEED", "VIRTUAL_RECEIVER_NOISE_DBFS",
                             "VIRTUAL_RECEIVER_DETERMINISTIC", "VIRTUAL_RECEIVER_CARRIERS"})
        ::unsetenv(name);
    BelvaneApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
