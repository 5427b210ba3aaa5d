// The sweep cycle driven through the Start/Stop button against the stand-in
// rtl_power: captions, states, status texts, held maximums, the monitor list
// and the error paths that halt the loop.
#include "UiTestSupport.h"

#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <algorithm>

TEST_F(UiTest, StartRunsSweepsUntilStopAndKeepsCounting) {
    setNextScan(spectrum(100, {20, 70}));
    makeForm();
    EXPECT_EQ(startStop()->text(), "START");

    std::vector<QString> captions, panel0;
    std::vector<bool> running;
    runSweeps(3, [&](int) {
        captions.push_back(startStop()->text());
        running.push_back(form->scanRunning());
        panel0.push_back(status(0));
    });
    EXPECT_EQ(captions, std::vector<QString>(3, "STOP"));
    EXPECT_EQ(running, std::vector<bool>(3, true));
    EXPECT_EQ(panel0, std::vector<QString>(3, "Ready..."));
    EXPECT_EQ(startStop()->text(), "START");
    EXPECT_FALSE(form->scanRunning());
    EXPECT_EQ(form->sweepCount(), 3u);
    EXPECT_EQ(form->arrays().HighIndex, 99);
    EXPECT_TRUE(status(1).startsWith("Step: "));
    EXPECT_EQ(status(2), "FFT bins: 99");

    const QList<QByteArray> runs = readFile("runs.log").trimmed().split('\n');
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0], "-f 64000000:108000000:100k -g 0.0 -p 0 -d 0 -1 -i 1s scan.csv");

    runSweeps(1);
    EXPECT_EQ(form->sweepCount(), 4u); // not reset by Stop and Start
}

TEST_F(UiTest, EveryStartAndEveryScanSettingChangeRestartsTheHeldMaximums) {
    std::vector<double> high(60, -50.0), low(60, -90.0);
    setNextScan(high);
    makeForm();
    runSweeps(2, [&](int n) {
        if (n == 1)
            setNextScan(low);
    });
    // Max-hold within one run: the second, lower sweep keeps the first's levels.
    EXPECT_EQ(form->arrays().Levels, low);
    EXPECT_EQ(form->arrays().MaxLevels, high);

    // A new Start: the first sweep's levels are the maximums.
    runSweeps(1);
    EXPECT_EQ(form->arrays().MaxLevels, low);

    // A scan control changed between two sweeps of one run.
    std::vector<std::vector<double>> maxima;
    runSweeps(2, [&](int n) {
        maxima.push_back(form->arrays().MaxLevels);
        if (n == 1) {
            setNextScan(std::vector<double>(60, -100.0));
            field("PPM")->setValue(5);
        }
    });
    EXPECT_EQ(maxima[1], std::vector<double>(60, -100.0));
}

TEST_F(UiTest, MonitorWindowListsPeaksInNumericOrderCopiesAndSaves) {
    makeForm();
    // 0 .. 108 MHz over 109 bins: 1 MHz per bin, peaks at 99 and 100 MHz.
    field("FromMHZ")->setValue(0);
    field("TillMHZ")->setValue(108000000);
    list("StepSize")->setEditText("1M");
    setNextScan(spectrum(109, {20, 99, 106}));

    item("Showfreqmonitor1")->trigger();
    ASSERT_TRUE(monitor()->isVisible());
    runSweeps(1);

    QListWidget* listBox = monitorList();
    QStringList shown;
    for (int i = 0; i < listBox->count(); ++i)
        shown << listBox->item(i)->text();
    EXPECT_EQ(shown, QStringList({"20000000", "99000000", "106000000"}));
    EXPECT_EQ(form->monitorList().entries(),
              (std::vector<std::string>{"106000000", "20000000", "99000000"}));

    // Double click copies the selected entry.
    listBox->setCurrentRow(1);
    const QRect itemRect = listBox->visualItemRect(listBox->item(1));
    QTest::mouseDClick(listBox->viewport(), Qt::LeftButton, {}, itemRect.center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "99000000");

    // Save list to file: text filter, numeric order, one entry per line.
    DialogDriver<QFileDialog> chooser([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->selectedNameFilter(), "text files (*.txt)");
        chooseFile(dialog, folder + "peaks");
    });
    monitorItem("Savelisttofile1")->trigger();
    EXPECT_EQ(chooser.seen(), 1);
    EXPECT_EQ(readFile("peaks.txt"), "20000000\n99000000\n106000000\n");
    // The shared dialog offers presets again at "Save preset...".
    DialogDriver<QFileDialog> preset([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->selectedNameFilter(), "belvane preset files (*.ini)");
        EXPECT_EQ(dialog->defaultSuffix(), "ini");
        dialog->reject();
    });
    item("Savepreset1")->trigger();
    EXPECT_EQ(preset.seen(), 1);

    monitorItem("Clearlist1")->trigger();
    EXPECT_EQ(listBox->count(), 0);
    EXPECT_EQ(form->monitorList().count(), 0u);

    // Hidden monitor: the list still grows, the list box is left alone.
    item("Showfreqmonitor1")->trigger();
    EXPECT_FALSE(monitor()->isVisible());
    runSweeps(1);
    EXPECT_EQ(form->monitorList().count(), 3u);
    EXPECT_EQ(listBox->count(), 0);
}

TEST_F(UiTest, StartDuringAStoppingSweepIsHeldUntilThatSweepEnds) {
    setNextScan(spectrum(40, {10}));
    writeFile("delay", "0.3");
    makeForm();
    int sweeps = 0;
    const auto connection = QObject::connect(form.get(), &MainWindow::SweepDone, [&] {
        ++sweeps;
        if (sweeps == 1) {
            // Both clicks land while the second sweep's rtl_power runs.
            QTimer::singleShot(60, [&] { click(startStop()); });
            QTimer::singleShot(120, [&] {
                EXPECT_EQ(startStop()->text(), "START");
                click(startStop());
                EXPECT_EQ(startStop()->text(), "STOP");
            });
        }
        if (sweeps == 3)
            QTimer::singleShot(0, [&] { click(startStop()); });
    });
    click(startStop());
    QObject::disconnect(connection);
    EXPECT_EQ(sweeps, 3);
    EXPECT_FALSE(form->scanRunning());
    const QByteArray runs = readFile("runs.log");
    EXPECT_EQ(runs.count('\n'), 3);
    EXPECT_FALSE(runs.contains("OVERLAP"));
}

TEST_F(UiTest, AxisErrorHaltsTheLoopAndTheSecondClickRecovers) {
    setNextScan(spectrum(40, {10}));
    writeFile("belvane.ini", "[App]\nMinDb=10\nMaxDb=0\n");
    makeForm();
    ErrorBoxWatcher boxes;
    click(startStop()); // returns once the box is closed

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Axis Minimum Value must be <= Maximum");
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_EQ(status(0), "Scanning 64000000-108000000 Hz");
    EXPECT_EQ(form->sweepCount(), 1u);

    // First click only resets the button.
    click(startStop());
    EXPECT_EQ(startStop()->text(), "START");
    EXPECT_FALSE(form->scanRunning());
    EXPECT_EQ(form->sweepCount(), 1u);

    // With a sane range the second click scans again.
    writeFile("sane.ini", "[App]\nMinDb=-120\n");
    form->LoadSettings(folder + "sane.ini");
    runSweeps(1);
    EXPECT_EQ(form->sweepCount(), 2u);
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// The core's failures reach the error box with nothing stale shown.
struct FailureCase {
    const char* name;
    QByteArray failMessage; // empty: rtl_power succeeds
    QByteArray scan;        // written as next.csv
    bool removeProgram;
    QString expected; // the box text starts with this
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SweepFailure : public UiTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SweepFailure, ReachesTheErrorBoxAndHalts) {
    const FailureCase& c = GetParam();
    setNextScan(spectrum(40, {10}));
    makeForm();
    runSweeps(1);
    const std::vector<double> before = form->arrays().Levels;
    const int peaksBefore = chart()->Series3()->dataCount();

    if (!c.failMessage.isEmpty())
        writeFile("fail_message", c.failMessage);
    if (!c.scan.isEmpty())
        setNextScanFile(c.scan);
    QByteArray savedPath;
    if (c.removeProgram) {
        QFile::remove(folder + "rtl_power");
        savedPath = qgetenv("PATH");
        qputenv("PATH", folder.toUtf8());
    }
    ErrorBoxWatcher boxes;
    click(startStop());
    if (c.removeProgram)
        qputenv("PATH", savedPath);

    ASSERT_EQ(boxes.texts.size(), 1u);
    const QString expected = c.expected.contains("%1") ? c.expected.arg(folder) : c.expected;
    EXPECT_TRUE(boxes.texts[0].startsWith(expected)) << boxes.texts[0].toStdString();
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_EQ(status(0), "Scanning 64000000-108000000 Hz");
    EXPECT_EQ(chart()->Series3()->dataCount(), peaksBefore);
    if (c.scan.isEmpty()) {
        // The last sweep's file is gone before the failed run: never re-read.
        EXPECT_FALSE(exists("scan.csv"));
        EXPECT_EQ(form->arrays().Levels, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, SweepFailure,
    ::testing::Values(
        // The cause, printed before rtl_power's last line, is quoted, and the
        // advice follows.
        FailureCase{"NonZeroExit",
                    "usb_claim_interface error -6\nFailed to open rtlsdr device #0.\n",
                    {},
                    false,
                    "\"%1rtl_power\" exited with status 1: usb_claim_interface error -6\n"
                    "The receiver is in use by another program"},
        FailureCase{"ProgramMissing",
                    {},
                    {},
                    true,
                    "Cannot start \"rtl_power\". No such file or directory\nrtl_power is not "
                    "installed: install Debian's rtl-sdr package"},
        FailureCase{"BadLevel",
                    {},
                    "2026-12-14, 14:05:09, 64000000, 108000000, 22000000.00, 4, -50.5, abc\n",
                    false,
                    "'abc' is not a valid floating point value"}),
    [](const auto& row) { return std::string(row.param.name); });
