// Soak of the whole sweep cycle through the main window (offscreen), START to
// STOP: rtl_power, the checked read, chart, waterfall, peaks and monitor list
// for every sweep. 1000 sweeps of the FM band at 1k (32776 bins) through a
// stand-in that copies a prepared scan.csv, and 200 of the FM band at 100k
// through the system's rtl_power on the virtual receiver. Every 100 sweeps
// the resident size and the open descriptors are sampled; the benchmark fails
// when descriptors grow, a started process is left over, the resident size
// grows by more than 8 MB after the first 100 sweeps, or a sweep fails.
// Time and CPU time are per run; the counters give them per sweep.
//
//   QT_QPA_PLATFORM=offscreen belvane_soak_bench   (about 10 minutes)
#include "MainWindow.h"
#include "WindowBenchmarks.h"
#include "soak_support.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <belvane/scan_file.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

// scan.csv of 88 to 108 MHz at 1k as rtl_power writes it: eight hops of
// 2.5 MHz with 4096 bins of 610.35 Hz and the last one repeated.
QByteArray FmBandAt1k() {
    std::mt19937 random(14);
    std::normal_distribution<double> noise(-70.0, 1.5);
    QByteArray text;
    for (int hop = 0; hop < 8; ++hop) {
        text += "2026-12-14, 14:05:09, " + QByteArray::number(88000000 + hop * 2500000) + ", " +
                QByteArray::number(90500000 + hop * 2500000) + ", 610.35, 12";
        for (int bin = 0; bin < 4097; ++bin)
            text += ", " + QByteArray::number(noise(random) + (bin % 800 == 400 ? 40 : 0), 'f', 2);
        text += "\n";
    }
    return text;
}

// A program folder: the rtl_power to run and the settings of the sweep.
void WriteProgramFolder(const QString& folder, const QByteArray& rtlPower, const QByteArray& ini) {
    WriteFile(folder + "rtl_power", rtlPower);
    QFile::setPermissions(folder + "rtl_power",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteFile(folder + "belvane.ini", ini);
}

// Runs `sweeps` sweeps from START to STOP in a window over `folder`.
void Soak(benchmark::State& state, const QString& folder, long sweeps) {
    MainWindow form(folder);
    form.show();
    auto* startStop = form.findChild<QPushButton*>("StartStop");
    soak::Sampler sampler;
    long done = 0;
    QString failure;
    QObject::connect(&form, &MainWindow::SweepDone, [&] {
        sampler.afterSweep(state, ++done);
        if (done == sweeps)
            QTimer::singleShot(0, startStop, &QPushButton::click);
    });
    // A failed sweep shows an error box and halts the loop: note it and go.
    QTimer errors;
    QObject::connect(&errors, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            failure = box->text();
            box->accept();
        }
    });
    errors.start(50);

    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        startStop->click(); // returns when the loop has ended
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    state.counters["sweeps"] = static_cast<double>(done);
    state.counters["real_ms_per_sweep"] = 1000.0 * seconds / static_cast<double>(done);
    state.counters["cpu_ms_per_sweep"] = 1000.0 * cpuSeconds / static_cast<double>(done);
    state.counters["bins"] = form.arrays().HighIndex + 1;
    if (!failure.isEmpty()) {
        const std::string message = failure.toStdString();
        state.SkipWithError(message.c_str());
        return;
    }
    sampler.finish(state, soak::StartedPids(folder.toStdString()));
}

void BM_WindowCopyingStandIn(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    WriteFile(folder + "source.csv", FmBandAt1k());
    WriteProgramFolder(folder, soak::kCopyingStandIn,
                       "[App]\nFromMHZ=88000000\nTillMHZ=108000000\nStepSizeT=1k\n"
                       "TunerAGC=1\nDrawMax=1\nAutoAxis=1\nMarkPeaks=1\n");
    Soak(state, folder, 1000);
}
BENCHMARK(BM_WindowCopyingStandIn)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowRealRtlPower(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    fs::create_directories(folder.toStdString() + "lib");
    fs::copy_file(fs::path(RECEIVER_LIB_DIR) / "librtlsdr.so.0",
                  folder.toStdString() + "lib/librtlsdr.so.0");
    WriteFile(folder + "virtual-receiver.conf",
              "devices = 1\nnoise_dbfs = -42\ncarrier = 94.7M -22\ncarrier = 99.9M -28\n");
    WriteProgramFolder(folder, QByteArray::fromStdString(soak::NotingLauncher(DEMO_RTL_POWER)),
                       "[App]\nFromMHZ=88000000\nTillMHZ=108000000\nStepSizeT=100k\n"
                       "TunerAGC=1\nDrawMax=1\nAutoAxis=1\nMarkPeaks=1\n");
    Soak(state, folder, 200);
}
BENCHMARK(BM_WindowRealRtlPower)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
