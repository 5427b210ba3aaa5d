// Renders the main window offscreen after a run of sweeps over the FM
// broadcast band, fed by the stand-in rtl_power, and saves it as a PNG.
// Usage: belvane_screenshot OUTPUT.png
#include "BelvaneApplication.h"
#include "LevelChart.h"
#include "MainForm.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <random>

namespace {

// Synthesises spectra of noise plus fading stations, and feeds them one file per sweep to a form
// whose own Start/Stop button drives the scan. Each finished sweep writes the input for the next,
// and the last one queues the stop. Synthetic mouse events then bring up the chart's read-out
// before the window is grabbed. The band and bin width here must agree with the settings text
// written in main().
constexpr double kFrom = 88000000.0;
constexpr double kTill = 108000000.0;
constexpr double kBin = 25000.0;

struct Station {
    double hz;
    double level; // dB at the carrier
};

// Each carrier lies on a multiple of 25 kHz, so one bin hits it exactly and shows its full level.
const Station kStations[] = {{88.5e6, -36},  {89.7e6, -47},  {91.3e6, -31}, {93.2e6, -58},
                             {94.1e6, -44},  {96.6e6, -27},  {98.2e6, -49}, {100.9e6, -38},
                             {102.5e6, -56}, {104.3e6, -33}, {106.7e6, -45}};

// One sweep as rtl_power writes it: hops of 100 bins of 25 kHz.
QByteArray scanCsv(std::mt19937& random, int sweep) {
    std::normal_distribution<double> noise(0.0, 1.4);
    // 20 MHz / 25 kHz = 800 bins, which makes 8 hops of 100.
    const int bins = static_cast<int>((kTill - kFrom) / kBin);
    QByteArray csv;
    for (int hop = 0; hop * 100 < bins; ++hop) {
        const double low = kFrom + hop * 100 * kBin;
        csv += "2026-12-14, 14:05:09, " + QByteArray::number(low, 'f', 0) + ", " +
               QByteArray::number(low + 100 * kBin, 'f', 0) + ", 25000.00, 12";
        for (int i = hop * 100; i < std::min(bins, hop * 100 + 100); ++i) {
            const double f = kFrom + i * kBin;
            // Receiver floor with a gentle slope and ripple.
            double level = -74.0 + 3.0 * std::sin(f / 3.1e6) - (f - kFrom) / 4e6 + noise(random);
            for (const Station& s : kStations) {
                const double d = (f - s.hz) / 1000.0; // kHz off the carrier
                // Swings by 3 dB either way, with one cycle in about 57 sweeps; the frequency term
                // shifts the phase from station to station.
                const double fading = 3.0 * std::sin(sweep / 9.0 + s.hz / 7e5);
                // Five bins each side of the carrier. At 125 kHz the parabola is 22.3 dB down, so
                // a -58 dB station reaches about -80 dB there and the maximum keeps the noise
                // floor instead.
                if (std::abs(d) <= 125.0)
                    level = std::max(level, s.level + fading - d * d / 700.0);
            }
            csv += ", " + QByteArray::number(level, 'f', 2);
        }
        csv += "\n";
    }
    return csv;
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which loads the platform plugin; a value set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BelvaneApplication app(argc, argv);
    // Checked after Qt has taken its own options out of argc.
    if (argc < 2) {
        qWarning("usage: belvane_screenshot OUTPUT.png");
        return 2;
    }
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QFile::copy(STANDIN_RTL_POWER, folder + "rtl_power");
    QFile::setPermissions(folder + "rtl_power",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(folder + "belvane.ini");
    settings.open(QIODevice::WriteOnly);
    settings.write("[App]\nFromMHZ=88000000\nTillMHZ=108000000\nStepSizeT=25k\nGain=19\n"
                   "DrawMax=1\nAutoAxis=1\nMarkPeaks=1\nLimitWF=1\nSplitterY=300\n");
    settings.close();

    std::mt19937 random(2026);
    // Captures the generator by reference, so its noise runs on from sweep to sweep instead of
    // repeating.
    auto writeNext = [&](int sweep) {
        QFile next(folder + "next.csv");
        next.open(QIODevice::WriteOnly | QIODevice::Truncate);
        next.write(scanCsv(random, sweep));
    };

    TForm1 form(folder);
    form.resize(1000, 640);
    form.show();
    writeNext(0);

    constexpr int kSweeps = 260;
    int sweeps = 0;
    QObject::connect(&form, &TForm1::SweepDone, [&] {
        ++sweeps;
        writeNext(sweeps);
        // Deferred to the event loop, so the click comes after this handler has returned.
        if (sweeps == kSweeps)
            QTimer::singleShot(0, [&] { form.StartStop->click(); });
    });
    // The sweeps run inside this click, so the first input file must already exist.
    form.StartStop->click();

    // Rest the mouse on the strongest station for the read-out.
    const QPoint at(static_cast<int>(form.Chart1->xAxis->coordToPixel(96.6e6)),
                    static_cast<int>(form.Chart1->yAxis->coordToPixel(-45.0)));
    QEnterEvent enter(at, at, form.Chart1->mapToGlobal(at));
    QApplication::sendEvent(form.Chart1, &enter);
    QMouseEvent move(QEvent::MouseMove, at, form.Chart1->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.Chart1, &move);
    // Lets pending repaints finish before the grab.
    QApplication::processEvents();

    const bool saved = form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    form.ScanRunning = false;
    QFile::remove(folder + "belvane.ini");
    return saved ? 0 : 1;
}
