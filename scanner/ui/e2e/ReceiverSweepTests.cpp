// belvane with the system's rtl_power measuring the virtual receiver in its
// program folder: what sweeps of a synthetic band show in the list, the chart,
// the status bar and the saved pictures; a missing receiver; a range change
// between two sweeps.
#include "ProgramFolderSupport.h"
#include "UiTestSupport.h"
#include "rtl_power_run.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <belvane/device_advice.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kStepHz = 100000.0; // StepSize "100k"

// rtl_power splits 88-108 MHz at "100k" into eight hops of 2.5 MHz with 32
// bins of 78125 Hz. The carriers lie between bin centres, so that the
// rectangular window spreads each over its neighbouring bins as a real
// station's spectrum is spread (a lone one-bin spike on a flat floor is no
// peak), away from a hop's centre bin 16 (overwritten by its neighbour) and
// from its top bins (the top half-bin wraps round into the hop's first bin).
const std::vector<Carrier> kBandCarriers = {
    {88500000.0, -25.0},  // hop 0, bin 6.4
    {91300000.0, -30.0},  // hop 1, bin 10.24
    {94700000.0, -22.0},  // hop 2, bin 21.76
    {99900000.0, -35.0},  // hop 4, bin 24.32
    {104100000.0, -28.0}, // hop 6, bin 14.08
    {106500000.0, -32.0}, // hop 7, bin 12.8
};

// The same hop plan shifted to 140-160 MHz: hop 5, bin 10.24. Its bin index
// in the sweep (5 * 33 + 10) differs from that of 94.7 MHz in 88-108 MHz
// (2 * 33 + 22), so held maximums that survived the range change would show.
constexpr Carrier kUpperCarrier = {153300000.0, -24.0};

// belvane spreads the bins evenly over the range while rtl_power's lines
// hold one repeated bin each, so a peak lands up to about one step off its
// carrier.
bool withinOneStep(double frequency, const Carrier& carrier) {
    const double rounded = std::round(carrier.hz / kStepHz) * kStepHz;
    return std::abs(frequency - rounded) <= kStepHz;
}

bool nearAnyCarrier(double frequency, const std::vector<Carrier>& carriers) {
    return std::any_of(carriers.begin(), carriers.end(),
                       [frequency](const Carrier& c) { return withinOneStep(frequency, c); });
}

std::vector<double> levelsOf(const std::vector<vr::Hop>& hops) {
    std::vector<double> levels;
    for (const vr::Hop& hop : hops)
        levels.insert(levels.end(), hop.levels.begin(), hop.levels.end());
    return levels;
}

std::vector<std::pair<double, double>> points(const QCPGraph* graph) {
    std::vector<std::pair<double, double>> result;
    for (const QCPGraphData& point : *graph->data())
        result.emplace_back(point.key, point.value);
    return result;
}

std::vector<double> peakFrequencies(const belvane::SweepArrays& arrays) {
    std::vector<double> result;
    for (std::size_t i = 0; i < arrays.PeakFlags.size(); ++i)
        if (arrays.PeakFlags[i])
            result.push_back(arrays.BinFrequencies[i]);
    return result;
}

// A program folder laid out as the demo's: a copy of belvane, the rtl_power
// launcher, the virtual receiver hearing the given carriers over reproducible
// noise, and settings on 88-108 MHz at "100k".
class ReceiverTest : public UiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.path() + '/';
    }

    void makeProgramFolder(const std::vector<Carrier>& carriers) {
        QTemporaryDir inputs;
        ASSERT_TRUE(inputs.isValid());
        const QByteArray config =
            "devices = 1\nseed = 7\ndeterministic = 1\nnoise_dbfs = -42\n" + CarrierLines(carriers);
        const QString configFile = inputs.filePath("receiver.conf");
        const QString settingsFile = inputs.filePath("belvane.ini");
        WriteTo(configFile, config);
        WriteTo(settingsFile, "[App]\nFromMHZ=88000000\nTillMHZ=108000000\nStepSizeT=100k\n"
                              "TunerAGC=1\nDrawMax=1\nAutoAxis=1\nMarkPeaks=1\nPPM=0\nDongle=0\n");

        QProcess layout;
        layout.start(MAKE_PROGRAM_FOLDER,
                     {BELVANE_EXECUTABLE, RECEIVER_LIB_DIR, folder, configFile, settingsFile});
        ASSERT_TRUE(layout.waitForFinished(30000));
        ASSERT_EQ(layout.exitCode(), 0) << layout.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo(folder + "rtl_power").isExecutable());
        ASSERT_TRUE(exists("belvane.ini"));
    }

    // The hops of the scan.csv that rtl_power wrote last.
    std::vector<vr::Hop> lastScan() const {
        return vr::readScanCsv((folder + "scan.csv").toStdString());
    }

    // The program folder, the window, and one sweep of the band shown.
    void sweepTheBandOnce() {
        ASSERT_NO_FATAL_FAILURE(makeProgramFolder(kBandCarriers));
        makeForm();
        runSweeps(1);
        ASSERT_GT(form->arrays().HighIndex, 0);
    }

    // What the window shows of the latest sweep.
    struct Shown {
        belvane::SweepArrays arrays;
        std::vector<std::pair<double, double>> levels, maximums, peaks;
        QImage waterfall;
        std::vector<std::string> entries;
    };
    Shown shown() const {
        return {form->arrays(),
                points(chart()->Series1()),
                points(chart()->Series2()),
                points(chart()->Series3()),
                form->waterfall().view().copy(),
                form->monitorList().entries()};
    }
    // A failed sweep changed nothing of it.
    void expectStillShown(const Shown& before) const {
        const belvane::SweepArrays& arrays = form->arrays();
        EXPECT_EQ(arrays.HighIndex, before.arrays.HighIndex);
        EXPECT_EQ(arrays.Levels, before.arrays.Levels);
        EXPECT_EQ(arrays.MaxLevels, before.arrays.MaxLevels);
        EXPECT_EQ(arrays.BinFrequencies, before.arrays.BinFrequencies);
        EXPECT_EQ(arrays.PeakFlags, before.arrays.PeakFlags);
        EXPECT_EQ(points(chart()->Series1()), before.levels);
        EXPECT_EQ(points(chart()->Series2()), before.maximums);
        EXPECT_EQ(points(chart()->Series3()), before.peaks);
        EXPECT_TRUE(form->waterfall().view() == before.waterfall);
        EXPECT_EQ(form->monitorList().entries(), before.entries);
    }
};

TEST_F(ReceiverTest, SweepsOfTheBandShowTheCarriersInListChartAndPictures) {
    ASSERT_NO_FATAL_FAILURE(makeProgramFolder(kBandCarriers));
    makeForm();
    std::vector<QString> panel0;
    runSweeps(3, [&](int) { panel0.push_back(status(0)); });

    EXPECT_EQ(panel0, std::vector<QString>(3, "Ready..."));
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_EQ(form->sweepCount(), 3u);

    // The bins are the levels of the file rtl_power wrote, line after line.
    const std::vector<vr::Hop> hops = lastScan();
    ASSERT_FALSE(hops.empty());
    EXPECT_EQ(hops.front().lowHz, 88000000.0);
    EXPECT_EQ(hops.back().highHz, 108000000.0);
    const std::vector<double> levels = levelsOf(hops);
    EXPECT_EQ(form->arrays().Levels, levels);
    EXPECT_EQ(status(2), QString("FFT bins: %1").arg(levels.size() - 1));

    // Every carrier is listed, rounded to the step, and nothing else is.
    const std::vector<std::string>& entries = form->monitorList().entries();
    for (const Carrier& c : kBandCarriers)
        EXPECT_TRUE(
            std::any_of(entries.begin(), entries.end(),
                        [&c](const std::string& e) { return withinOneStep(std::stod(e), c); }))
            << "no entry for the carrier at " << c.hz << " Hz";
    for (const std::string& e : entries)
        EXPECT_TRUE(nearAnyCarrier(std::stod(e), kBandCarriers)) << "stray entry " << e;

    // The chart marks one peak per carrier.
    const auto marks = points(chart()->Series3());
    EXPECT_EQ(marks.size(), kBandCarriers.size());
    for (const auto& [hz, db] : marks)
        EXPECT_TRUE(nearAnyCarrier(hz, kBandCarriers)) << hz;

    click(control("SavePicturesToFiles"));
    EXPECT_EQ(status(0), "Spectrum and waterfall saved");
    const QStringList pictures = QDir(folder).entryList({"spectrum_*.bmp"}, QDir::Files);
    ASSERT_EQ(pictures.size(), 1);
    const QRegularExpressionMatch name =
        QRegularExpression("^spectrum_(88000000-108000000_.+_.+\\.bmp)$").match(pictures[0]);
    ASSERT_TRUE(name.hasMatch()) << pictures[0].toStdString();
    const QImage spectrum(folder + pictures[0]);
    EXPECT_EQ(spectrum.size(), chart()->size());

    // The waterfall file holds the whole image: one row per sweep at the top,
    // the carriers' columns well above the floor in each, white below.
    const QImage waterfall(folder + "waterfall_" + name.captured(1));
    ASSERT_FALSE(waterfall.isNull());
    ASSERT_EQ(waterfall.size(), QSize(belvane::kWaterfallWidth, belvane::kWaterfallHeight));
    const int width = waterfall.width();
    const int binPixels = width / static_cast<int>(levels.size()) + 1;
    for (int row = 0; row < 3; ++row) {
        std::vector<int> reds;
        for (int x = 0; x < width; ++x)
            reds.push_back(qRed(waterfall.pixel(x, row)));
        std::vector<int> sorted = reds;
        std::nth_element(sorted.begin(), sorted.begin() + width / 2, sorted.end());
        const int floor = sorted[static_cast<std::size_t>(width / 2)];
        for (const Carrier& c : kBandCarriers) {
            const int x = static_cast<int>((c.hz - 88e6) / 20e6 * width);
            const int brightest =
                *std::max_element(reds.begin() + std::max(0, x - 2 * binPixels),
                                  reds.begin() + std::min(width, x + 2 * binPixels + 1));
            EXPECT_GE(brightest, floor + 100)
                << "row " << row << ", carrier at " << c.hz << " Hz, floor " << floor;
        }
    }
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(waterfall.pixel(x, 3), qRgb(255, 255, 255)) << "column " << x;
}

TEST_F(ReceiverTest, MissingReceiverShowsRtlPowerMessageAndKeepsTheLastSweep) {
    ASSERT_NO_FATAL_FAILURE(sweepTheBandOnce());
    const Shown before = shown();

    // A file of an earlier run with other levels: it must not be shown.
    writeFile("scan.csv", "2026-12-14, 14:05:09, 88000000, 90500000, 78125.00, 5632, "
                          "-5.00, -5.00, -5.00, -5.00, -5.00\n");
    ErrorBoxWatcher boxes;
    {
        const belvane::test::ScopedEnv noReceiver("VIRTUAL_RECEIVER_DEVICES", "0");
        click(startStop()); // returns once the error box is closed
    }

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains("No supported devices found."))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_EQ(status(0), "Scanning 88000000-108000000 Hz");
    EXPECT_EQ(form->sweepCount(), 2u);
    EXPECT_FALSE(exists("scan.csv"));
    expectStillShown(before);

    // With the receiver back, the first click resets the button and the next
    // one scans again.
    click(startStop());
    EXPECT_EQ(startStop()->text(), "START");
    runSweeps(1);
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_EQ(form->arrays().Levels, levelsOf(lastScan()));
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(ReceiverTest, RangeChangeBetweenSweepsRestartsMaximumsAndMeasuresTheNewRange) {
    const Carrier lower = kBandCarriers[2];
    ASSERT_NO_FATAL_FAILURE(makeProgramFolder({lower, kUpperCarrier}));
    makeForm();
    std::vector<double> firstLevels, firstPeaks;
    runSweeps(2, [&](int n) {
        if (n != 1)
            return;
        firstLevels = form->arrays().Levels;
        firstPeaks = peakFrequencies(form->arrays());
        field("FromMHZ")->setValue(140000000);
        field("TillMHZ")->setValue(160000000);
    });

    ASSERT_EQ(firstPeaks.size(), 1u);
    EXPECT_TRUE(withinOneStep(firstPeaks[0], lower)) << firstPeaks[0];

    // rtl_power measured the new range, and belvane's bins span it.
    const std::vector<vr::Hop> hops = lastScan();
    ASSERT_FALSE(hops.empty());
    EXPECT_EQ(hops.front().lowHz, 140000000.0);
    EXPECT_EQ(hops.back().highHz, 160000000.0);
    const belvane::SweepArrays& arrays = form->arrays();
    EXPECT_EQ(arrays.Levels, levelsOf(hops));
    ASSERT_EQ(arrays.Levels.size(), firstLevels.size());
    EXPECT_EQ(arrays.BinFrequencies.front(), 140000000.0);
    EXPECT_NEAR(arrays.BinFrequencies.back(), 160000000.0, 1.0);
    const std::vector<double> peaks = peakFrequencies(arrays);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_TRUE(withinOneStep(peaks[0], kUpperCarrier)) << peaks[0];

    // The held maximums started again: they are this sweep's levels, not the
    // lower carrier of the first sweep, which stood far above this floor.
    EXPECT_EQ(arrays.MaxLevels, arrays.Levels);
    const std::size_t lowerBin = static_cast<std::size_t>(
        std::max_element(firstLevels.begin(), firstLevels.end()) - firstLevels.begin());
    EXPECT_GT(firstLevels[lowerBin], arrays.Levels[lowerBin] + 10.0);

    // The monitor list keeps the first range's carrier beside the new one.
    std::vector<double> listed;
    for (const std::string& e : form->monitorList().entries())
        listed.push_back(std::stod(e));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(withinOneStep(listed[0], kUpperCarrier) || withinOneStep(listed[1], kUpperCarrier));
    EXPECT_TRUE(withinOneStep(listed[0], lower) || withinOneStep(listed[1], lower));
}

// A receiver that cannot be used, through the system's rtl_power on the
// virtual receiver: the error box keeps rtl_power's line and adds the fix,
// the loop halts, nothing of the failed sweep is shown, and once the cause is
// gone the next START sweeps as before. rtl_power exits with status 0 when
// the DVB-T driver could not be detached and when the receiver is pulled out
// or falls behind; belvane goes by the lines it prints.
struct DeviceErrorCase {
    const char* name;
    const char* variable; // VIRTUAL_RECEIVER_* for the failing sweep; null: none
    const char* value;
    int dongle;    // receiver number in the panel for the failing sweep
    bool noTool;   // rtl_power is neither in the program folder nor on PATH
    bool exitZero; // rtl_power ends with status 0 all the same
    QString line;  // rtl_power's line the box quotes; empty: either USB line
    std::string_view advice;
};
void PrintTo(const DeviceErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceError : public ReceiverTest, public ::testing::WithParamInterface<DeviceErrorCase> {};

TEST_P(DeviceError, BoxSaysWhatToDoAndTheNextStartSweeps) {
    const DeviceErrorCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(sweepTheBandOnce());
    const Shown before = shown();

    const QString launcher = folder + "rtl_power";
    const QByteArray path = qgetenv("PATH");
    if (c.noTool) {
        ASSERT_TRUE(QFile::rename(launcher, folder + "rtl_power.away"));
        qputenv("PATH", folder.toUtf8());
    }
    field("ChooseDongle")->setValue(c.dongle);
    ErrorBoxWatcher boxes;
    {
        std::unique_ptr<belvane::test::ScopedEnv> cause;
        if (c.variable != nullptr)
            cause = std::make_unique<belvane::test::ScopedEnv>(c.variable, c.value);
        click(startStop()); // returns once the error box is closed
    }
    qputenv("PATH", path);

    ASSERT_EQ(boxes.texts.size(), 1u);
    const QString text = boxes.texts[0];
    const QString advice = QString::fromUtf8(c.advice.data(), static_cast<int>(c.advice.size()));
    QString head;
    if (c.noTool)
        head = "Cannot start \"rtl_power\". No such file or directory";
    else if (c.exitZero)
        head = "\"" + launcher + "\" failed: ";
    else
        head = "\"" + launcher + "\" exited with status 1: ";
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    const QString line = text.mid(head.size()).section('\n', 0, 0);
    if (!c.line.isEmpty()) {
        EXPECT_EQ(line, c.line);
    } else if (!c.noTool) {
        EXPECT_TRUE(line == "Error: bad retune." || line == "Error: dropped samples.")
            << line.toStdString();
    }
    EXPECT_TRUE(text.endsWith("\n" + advice)) << text.toStdString();

    // Halted, and nothing of the failed sweep is shown or left to be read.
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_EQ(status(0), "Scanning 88000000-108000000 Hz");
    EXPECT_FALSE(exists("scan.csv"));
    expectStillShown(before);

    // The cause fixed: the first click resets the button, the next scans.
    if (c.noTool) {
        ASSERT_TRUE(QFile::rename(folder + "rtl_power.away", launcher));
    }
    field("ChooseDongle")->setValue(0);
    click(startStop());
    EXPECT_EQ(startStop()->text(), "START");
    runSweeps(1);
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_EQ(form->arrays().Levels, levelsOf(lastScan()));
    EXPECT_EQ(boxes.texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    RtlPower, DeviceError,
    ::testing::Values(
        DeviceErrorCase{"NoReceiver", "VIRTUAL_RECEIVER_DEVICES", "0", 0, false, false,
                        "No supported devices found.", belvane::advice::kNoReceiver},
        DeviceErrorCase{"InUse", "VIRTUAL_RECEIVER_OPEN_ERROR", "busy", 0, false, false,
                        "usb_claim_interface error -6", belvane::advice::kBusy},
        DeviceErrorCase{"NoPermission", "VIRTUAL_RECEIVER_OPEN_ERROR", "access", 0, false, false,
                        "usb_open error -3", belvane::advice::kAccess},
        DeviceErrorCase{"DvbDriverHoldsIt", "VIRTUAL_RECEIVER_OPEN_ERROR", "driver", 0, false, true,
                        "Detaching kernel driver failed!WARNING: Failed to set tuner gain.",
                        belvane::advice::kDriver},
        DeviceErrorCase{"NoSuchReceiverNumber", nullptr, nullptr, 1, false, false,
                        "No matching devices found.", belvane::advice::kNoSuchIndex},
        DeviceErrorCase{"PulledOutMidSweep", "VIRTUAL_RECEIVER_STOP_AFTER_READS", "20", 0, false,
                        true, "", belvane::advice::kUsbDropped},
        DeviceErrorCase{"UsbFallsBehind", "VIRTUAL_RECEIVER_SHORT_READ_EVERY", "10", 0, false, true,
                        "", belvane::advice::kUsbDropped},
        DeviceErrorCase{"RtlPowerNotInstalled", nullptr, nullptr, 0, true, false, "",
                        "rtl_power is not installed: install Debian's rtl-sdr package (\"sudo "
                        "apt install rtl-sdr\")."}),
    [](const ::testing::TestParamInfo<DeviceErrorCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

class ReplayTest : public ReceiverTest {
protected:
    // Replays the program folder's file `name` as fast as possible to its
    // end; returns the status text seen at each sweep's end.
    std::vector<QString> replayToEnd(const QString& name) {
        item("ReplayFast")->trigger();
        std::vector<QString> statuses;
        const auto connection = QObject::connect(form.get(), &MainWindow::SweepDone,
                                                 [&] { statuses.push_back(status(0)); });
        form->StartReplay(folder + name);
        while (form->replaying()) {
            QTest::qWait(5);
        }
        QObject::disconnect(connection);
        return statuses;
    }
};

// Sweeps recorded from the receiver through the real rtl_power, then
// replayed in a fresh window over the same program folder: the replay shows
// exactly what the live run showed (levels, held maximums, peaks, chart,
// waterfall, monitor list), and starts no rtl_power.
TEST_F(ReplayTest, RecordedSessionShowsWhatTheLiveRunShowed) {
    ASSERT_NO_FATAL_FAILURE(makeProgramFolder(kBandCarriers));
    makeForm();
    DialogDriver<QFileDialog> chooser(
        [&](QFileDialog* dialog) { chooseFile(dialog, folder + "session.csv"); });
    item("RecordSweeps1")->trigger();
    ASSERT_EQ(chooser.seen(), 1);
    runSweeps(3);
    item("RecordSweeps1")->trigger();
    ASSERT_FALSE(form->recording());
    const Shown live = shown();
    ASSERT_FALSE(live.entries.empty());
    const QByteArray lastScanFile = readFile("scan.csv");
    form.reset();

    makeForm();
    const belvane::test::ScopedEnv noReceiver("VIRTUAL_RECEIVER_DEVICES", "0");
    EXPECT_EQ(replayToEnd("session.csv"),
              (std::vector<QString>{"Replaying session.csv: sweep 1 of 3",
                                    "Replaying session.csv: sweep 2 of 3", "Ready..."}));
    expectStillShown(live);
    EXPECT_EQ(readFile("scan.csv"), lastScanFile);
}

// A recording that rtl_power wrote by itself over several one-second
// intervals (`rtl_power -f ... -i 1s -e 3s file.csv`): as many sweeps as it
// wrote intervals, each of eight hops with its last bin repeated, the bins
// of a receiver pulled out after three reads at -inf.
TEST_F(ReplayTest, PlainRtlPowerRecordingReplaysEveryInterval) {
    ASSERT_NO_FATAL_FAILURE(makeProgramFolder(kBandCarriers));
    const vr::ProcessResult run =
        vr::runRtlPower(RTL_POWER_PATH, VR_LIB_DIR,
                        {"-f", "88000000:108000000:100k", "-i", "1s", "-e", "3s", "plain.csv"},
                        {{"VIRTUAL_RECEIVER_STOP_AFTER_READS", "3"}}, folder.toStdString());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QByteArray plain = readFile("plain.csv");
    ASSERT_TRUE(plain.contains(", -inf"));
    const auto sweeps = static_cast<int>(plain.count('\n') / 8);
    ASSERT_GE(sweeps, 2);

    makeForm();
    ErrorBoxWatcher boxes;
    const std::vector<QString> statuses = replayToEnd("plain.csv");
    EXPECT_TRUE(boxes.texts.empty());
    ASSERT_EQ(static_cast<int>(statuses.size()), sweeps);
    EXPECT_EQ(statuses[statuses.size() - 2],
              QString("Replaying plain.csv: sweep %1 of %2").arg(sweeps - 1).arg(sweeps));
    EXPECT_EQ(form->arrays().HighIndex, 8 * 33 - 1);
    EXPECT_NE(std::count(form->arrays().Levels.begin(), form->arrays().Levels.end(), -1.0), 0);
}

} // namespace
