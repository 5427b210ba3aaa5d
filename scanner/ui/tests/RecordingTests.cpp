// Scan export, recording of sweeps and replay from the options menu, with
// the stand-in rtl_power: what the files hold, what the menu items allow,
// and that a replay shows what the live sweeps showed.
#include "UiTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace {

// One sweep as rtl_power writes it: hops of up to 50 levels over 88-89 MHz,
// with the given time field. The window sweeps that range in steps of 10k
// (sweep88To89()) so that it takes the file as a whole sweep.
QByteArray scanText(const std::vector<double>& levels, const char* time = "14:05:09") {
    QByteArray csv;
    const std::size_t perLine = 50;
    const std::size_t lines = (levels.size() + perLine - 1) / perLine;
    for (std::size_t line = 0; line < lines; ++line) {
        const long low = 88000000L + static_cast<long>(line * 1000000 / lines);
        const long high = 88000000L + static_cast<long>((line + 1) * 1000000 / lines);
        const std::size_t first = line * perLine;
        const std::size_t count = std::min(perLine, levels.size() - first);
        csv += "2026-12-14, " + QByteArray(time) + ", " + QByteArray::number(low) + ", " +
               QByteArray::number(high) + ", " +
               QByteArray::number(double(high - low) / double(count - 1), 'f', 2) + ", 12";
        for (std::size_t j = first; j < first + count; ++j)
            csv += ", " + QByteArray::number(levels[j], 'f', 2);
        csv += "\n";
    }
    return csv;
}

// The window tests' spectrum with peaks at the given bins.
class SweepLevels : public UiTest {
public:
    using UiTest::spectrum;
};

// Three sweeps with peaks in different places and levels that go up and
// down, so that levels, held maximums and the monitor list all differ.
std::vector<std::vector<double>> threeSweeps() {
    std::vector<std::vector<double>> sweeps = {SweepLevels::spectrum(100, {10, 60}),
                                               SweepLevels::spectrum(100, {30}),
                                               SweepLevels::spectrum(100, {10, 85})};
    sweeps[1][60] = -20.0;
    sweeps[2][45] = -95.5;
    return sweeps;
}

std::vector<std::uint8_t> waterfallBytes(MainWindow& form) {
    const belvane::WaterfallImage& image = form.waterfall().image();
    const std::uint8_t* data = image.data();
    return {data, data + image.stride() * static_cast<std::size_t>(image.height())};
}

// The menu's enabled states are set when a menu is about to show.
void openMenu(QMenu* menu) {
    emit menu->aboutToShow();
}

// Picks the dialog's name filter as the user does, through its list.
void pickFilter(QFileDialog* dialog, const QString& filter) {
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    const int index = types->findText(filter);
    ASSERT_GE(index, 0);
    types->setCurrentIndex(index);
    // What the list signals when the user picks an entry.
    emit types->activated(index);
    emit types->textActivated(filter);
}

// Runs the event loop until the window's replay has ended.
void waitForReplayEnd(MainWindow& form) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form.replaying())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

class RecordingTest : public UiTest {
protected:
    // The range and step of which scanText() is a whole sweep.
    void sweep88To89() {
        field("FromMHZ")->setValue(88000000);
        field("TillMHZ")->setValue(89000000);
        list("StepSize")->setEditText("10k");
    }

    // Chooses `name` in the next file dialog, which must be `dialogName`.
    void trigger(const QString& itemName, const QString& dialogName, const QString& name,
                 const QString& filter = {}) {
        openMenu(menu("PopupMenu1"));
        DialogDriver<QFileDialog> chooser([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), dialogName);
            if (!filter.isEmpty())
                pickFilter(dialog, filter);
            chooseFile(dialog, folder + name);
        });
        item(itemName)->trigger();
        EXPECT_EQ(chooser.seen(), 1);
    }

    // Replays `name` from the menu as fast as possible, to its end; returns
    // the status text seen at each sweep's end.
    std::vector<QString> replay(const QString& name) {
        item("ReplayFast")->trigger();
        std::vector<QString> statuses;
        const auto connection = QObject::connect(form.get(), &MainWindow::SweepDone,
                                                 [&] { statuses.push_back(status(0)); });
        trigger("ReplayRecording1", "ReplayDialog1", name);
        waitForReplayEnd(*form);
        QObject::disconnect(connection);
        return statuses;
    }
};

} // namespace

TEST_F(RecordingTest, ExportItemsFollowTheSweepsAndWriteTheExactBytes) {
    makeForm();
    // Five bins 100 Hz apart: 88.0000 to 88.0004 MHz.
    field("FromMHZ")->setValue(88000000);
    field("TillMHZ")->setValue(88000400);
    openMenu(menu("ExportScan1"));
    EXPECT_FALSE(item("ExportLevels1")->isEnabled());
    EXPECT_FALSE(item("ExportMaximums1")->isEnabled());

    setNextScan({-80.04, -60.0, -30.05, -60.0, -0.04});
    runSweeps(1);
    openMenu(menu("ExportScan1"));
    EXPECT_TRUE(item("ExportLevels1")->isEnabled());
    EXPECT_TRUE(item("ExportMaximums1")->isEnabled());

    // Two sweeps of one start: the held maximums span both.
    setNextScan({-80.04, -60.0, -30.05, -60.0, -0.04});
    runSweeps(2, [this](int done) {
        if (done == 1)
            setNextScan({-90.0, -50.0, -40.0, -70.0, -1.0});
    });
    trigger("ExportLevels1", "ExportDialog1", "levels");
    EXPECT_EQ(readFile("levels.csv"),
              "88.0000,-90.0\n88.0001,-50.0\n88.0002,-40.0\n88.0003,-70.0\n88.0004,-1.0\n");
    EXPECT_EQ(status(0), "Levels saved to levels.csv");
    trigger("ExportMaximums1", "ExportDialog1", "maximums.csv");
    EXPECT_EQ(readFile("maximums.csv"),
              "88.0000,-80.0\n88.0001,-50.0\n88.0002,-30.1\n88.0003,-60.0\n88.0004,0.0\n");
}

// A start resets the held maximums at its first sweep: until a sweep has
// raised them there are none to export.
TEST_F(RecordingTest, MaximumsItemWaitsForASweepAfterAFailedFirstSweep) {
    makeForm();
    setNextScan({-80.0, -60.0, -30.0});
    runSweeps(1);
    // A whole sweep of the window's range whose levels are no numbers.
    setNextScanFile("2026-12-14, 14:05:09, 64000000, 108000000, 14666666.67, 12, x, y, z\n");
    ErrorBoxWatcher boxes;
    click(startStop());
    ASSERT_EQ(boxes.texts.size(), 1u);
    openMenu(menu("ExportScan1"));
    EXPECT_TRUE(item("ExportLevels1")->isEnabled());
    EXPECT_FALSE(item("ExportMaximums1")->isEnabled());
}

TEST_F(RecordingTest, FrequencyListComesFromTheSameDialog) {
    makeForm();
    // 0 .. 108 MHz over 109 bins: 1 MHz per bin.
    field("FromMHZ")->setValue(0);
    field("TillMHZ")->setValue(108000000);
    list("StepSize")->setEditText("1M");
    setNextScan(spectrum(109, {20, 99, 106}));
    runSweeps(1);
    trigger("ExportLevels1", "ExportDialog1", "coordination", "Frequency list (*.txt)");
    EXPECT_EQ(readFile("coordination.txt"), "20.0000\n99.0000\n106.0000\n");
    EXPECT_EQ(status(0), "Frequency list saved to coordination.txt");
}

// A file dialog exists only while it is open (a kept one would watch the
// program folder, where every sweep writes scan.csv), yet each opens again
// where it was left, and the export dialog with the filter chosen last.
TEST_F(RecordingTest, FileDialogsLiveOnlyWhileOpenAndReopenAsLeft) {
    makeForm();
    QDir(folder).mkdir("lists");
    setNextScan({-80.0, -60.0, -30.0});
    runSweeps(1);
    EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty());

    const auto openExport = [&](const std::function<void(QFileDialog*)>& action) {
        DialogDriver<QFileDialog> chooser([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), "ExportDialog1");
            action(dialog);
        });
        openMenu(menu("PopupMenu1"));
        item("ExportLevels1")->trigger();
        EXPECT_EQ(chooser.seen(), 1);
    };
    openExport([&](QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).absolutePath() + '/', folder);
        EXPECT_EQ(dialog->selectedNameFilter(), "CSV files (*.csv)");
        EXPECT_EQ(dialog->defaultSuffix(), "csv");
        pickFilter(dialog, "Frequency list (*.txt)");
        EXPECT_EQ(dialog->defaultSuffix(), "txt");
        dialog->setDirectory(folder + "lists");
        dialog->reject();
    });
    EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty());
    openExport([&](QFileDialog* dialog) {
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), folder + "lists");
        EXPECT_EQ(dialog->selectedNameFilter(), "Frequency list (*.txt)");
        EXPECT_EQ(dialog->defaultSuffix(), "txt");
        dialog->reject();
    });

    // Each dialog keeps its own folder.
    DialogDriver<QFileDialog> open([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "OpenDialog1");
        EXPECT_EQ(QDir(dialog->directory()).absolutePath() + '/', folder);
        dialog->reject();
    });
    item("Loadpreset1")->trigger();
    EXPECT_EQ(open.seen(), 1);
    EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty());
}

TEST_F(RecordingTest, ExportFailureNamesTheFileAndTheReason) {
    makeForm();
    setNextScan({-80.0, -60.0, -30.0});
    runSweeps(1);
    ErrorBoxWatcher boxes;
    DialogDriver<QFileDialog> chooser([&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(folder + "missing/levels.csv");
        static_cast<QDialog*>(dialog)->accept();
    });
    openMenu(menu("PopupMenu1"));
    item("ExportLevels1")->trigger();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "Cannot create file \"" + folder + "missing/levels.csv\". No such file or directory");
}

TEST_F(RecordingTest, RecordingAppendsEveryCompletedSweepUntilChosenAgain) {
    const auto sweeps = threeSweeps();
    makeForm();
    sweep88To89();
    writeFile("next.csv", scanText(sweeps[0]));
    trigger("RecordSweeps1", "RecordDialog1", "session");
    EXPECT_TRUE(item("RecordSweeps1")->isChecked());
    EXPECT_TRUE(form->recording());
    runSweeps(3, [&](int done) {
        if (done < 3)
            writeFile("next.csv", scanText(sweeps[static_cast<std::size_t>(done)]));
    });
    const QByteArray expected = scanText(sweeps[0]) + scanText(sweeps[1]) + scanText(sweeps[2]);
    EXPECT_EQ(readFile("session.csv"), expected);

    // Chosen again: recording stops without a dialog; later sweeps stay out.
    DialogDriver<QFileDialog> noDialog([](QFileDialog* dialog) { dialog->reject(); });
    item("RecordSweeps1")->trigger();
    EXPECT_FALSE(item("RecordSweeps1")->isChecked());
    EXPECT_FALSE(form->recording());
    runSweeps(1);
    EXPECT_EQ(noDialog.seen(), 0);
    EXPECT_EQ(readFile("session.csv"), expected);
}

// A full disk (a file-size limit) in the third sweep: the message names the
// recording, recording stops, the scan goes on, and the recording ends on the
// second sweep.
TEST_F(RecordingTest, WriteFailureStopsTheRecordingNotTheScan) {
    makeForm();
    sweep88To89();
    const QByteArray sweep = scanText(spectrum(100, {10}));
    writeFile("next.csv", sweep);
    trigger("RecordSweeps1", "RecordDialog1", "session.csv");

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const struct rlimit limit { static_cast<rlim_t>(sweep.size() * 5 / 2), old.rlim_max };
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ErrorBoxWatcher boxes;
    runSweeps(4);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Cannot write file \"" + folder + "session.csv\". File too large");
    EXPECT_FALSE(item("RecordSweeps1")->isChecked());
    EXPECT_EQ(form->sweepCount(), 4u);
    EXPECT_EQ(readFile("session.csv"), sweep + sweep);
}

// The same three sweeps live and replayed in a second window: the same
// levels, held maximums, monitor list, waterfall and status texts, and
// rtl_power is not started for the replay.
TEST_F(RecordingTest, ReplayShowsWhatTheLiveSweepsShowed) {
    const auto sweeps = threeSweeps();
    makeForm();
    // The live range is the one the recording's hops cover.
    sweep88To89();
    item("MarkPeaks")->setChecked(true);
    writeFile("next.csv", scanText(sweeps[0], "14:00:01"));
    trigger("RecordSweeps1", "RecordDialog1", "session.csv");
    const char* times[] = {"14:00:01", "14:00:02", "14:00:03"};
    runSweeps(3, [&](int done) {
        if (done < 3)
            writeFile("next.csv", scanText(sweeps[static_cast<std::size_t>(done)], times[done]));
    });
    const belvane::SweepArrays live = form->arrays();
    const std::vector<std::string> liveMonitor = form->monitorList().entries();
    const std::vector<std::uint8_t> liveWaterfall = waterfallBytes(*form);
    form->SaveSettings(folder + "belvane.ini");
    form.reset();
    QFile::remove(folder + "runs.log");

    makeForm();
    const std::vector<QString> statuses = replay("session.csv");
    EXPECT_EQ(statuses, (std::vector<QString>{"Replaying session.csv: sweep 1 of 3",
                                              "Replaying session.csv: sweep 2 of 3", "Ready..."}));
    EXPECT_EQ(form->arrays().Levels, live.Levels);
    EXPECT_EQ(form->arrays().MaxLevels, live.MaxLevels);
    EXPECT_EQ(form->arrays().PeakFlags, live.PeakFlags);
    EXPECT_EQ(form->monitorList().entries(), liveMonitor);
    EXPECT_TRUE(waterfallBytes(*form) == liveWaterfall);
    EXPECT_EQ(form->sweepCount(), 3u);
    EXPECT_FALSE(exists("runs.log"));
    EXPECT_EQ(startStop()->text(), "START");
    EXPECT_FALSE(item("ReplayRecording1")->isChecked());
    EXPECT_EQ(field("FromMHZ")->value(), 88000000);
    EXPECT_EQ(field("TillMHZ")->value(), 89000000);
}

TEST_F(RecordingTest, StartStopPausesAndResumesAReplay) {
    const auto sweeps = threeSweeps();
    writeFile("session.csv", scanText(sweeps[0], "14:00:01") + scanText(sweeps[1], "14:00:02") +
                                 scanText(sweeps[2], "14:00:03"));
    makeForm();
    item("ReplayFast")->trigger();
    int shown = 0;
    QObject::connect(form.get(), &MainWindow::SweepDone, [&] {
        if (++shown == 1)
            click(startStop());
    });
    form->StartReplay(folder + "session.csv");
    EXPECT_TRUE(item("ReplayRecording1")->isChecked());
    QTest::qWait(300);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(form->replayPaused());
    EXPECT_EQ(startStop()->text(), "START");
    EXPECT_EQ(status(0), "Replaying session.csv: sweep 1 of 3");

    click(startStop());
    EXPECT_EQ(startStop()->text(), "STOP");
    waitForReplayEnd(*form);
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(exists("runs.log"));
    // The replay is over: the button starts live sweeps again.
    setNextScan(spectrum(40, {10}));
    runSweeps(1);
    EXPECT_TRUE(exists("runs.log"));
}

// As recorded, the sweeps follow each other as far apart as their time
// fields; the wait is a lower bound, whatever the machine's load.
TEST_F(RecordingTest, AsRecordedWaitsBetweenTheRecordedTimes) {
    const auto sweeps = threeSweeps();
    writeFile("session.csv", scanText(sweeps[0], "14:00:01.0") + scanText(sweeps[1], "14:00:01.3") +
                                 scanText(sweeps[2], "14:00:01.6"));
    makeForm();
    EXPECT_TRUE(item("ReplayAsRecorded")->isChecked());
    int shown = 0;
    QObject::connect(form.get(), &MainWindow::SweepDone, [&] { ++shown; });
    QElapsedTimer clock;
    clock.start();
    form->StartReplay(folder + "session.csv");
    waitForReplayEnd(*form);
    EXPECT_EQ(shown, 3);
    EXPECT_GE(clock.elapsed(), 600);
}

struct ReplayFailureCase {
    const char* name;
    QByteArray file;
    int sweepsShown;
    QString message; // %1 stands for the recording's path
};
void PrintTo(const ReplayFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplayFailure : public RecordingTest,
                      public ::testing::WithParamInterface<ReplayFailureCase> {};

TEST_P(ReplayFailure, EndsWithAClearMessage) {
    const ReplayFailureCase& c = GetParam();
    writeFile("session.csv", c.file);
    makeForm();
    ErrorBoxWatcher boxes;
    const std::vector<QString> statuses = replay("session.csv");
    EXPECT_EQ(static_cast<int>(statuses.size()), c.sweepsShown);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], c.message.arg(folder + "session.csv"));
    EXPECT_FALSE(form->replaying());
    EXPECT_EQ(startStop()->text(), "START");
    EXPECT_FALSE(item("ReplayRecording1")->isChecked());
}

const QByteArray kSweep = scanText(SweepLevels::spectrum(100, {10}), "14:00:01");

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayFailure,
    ::testing::Values(
        ReplayFailureCase{"EmptyFile", "", 0, "\"%1\" holds no rtl_power sweeps"},
        ReplayFailureCase{"Garbage", QByteArray("GIF89a\x01\0\x01\0 junk\nGIF89a\n", 23), 0,
                          "Cannot replay \"%1\", sweep 1 of 1: line 1 is no rtl_power line: "
                          "\"GIF89a???? junk\""},
        ReplayFailureCase{"TruncatedLastLine",
                          kSweep + scanText(SweepLevels::spectrum(100, {20}), "14:00:02").left(150),
                          1, "Cannot replay \"%1\", sweep 2 of 2: the file ends inside line 3"},
        ReplayFailureCase{"LevelThatIsNoNumber",
                          kSweep + "2026-12-14, 14:00:02, 88000000, 89000000, 500000.00, 12, "
                                   "-80.0, loud, -80.0\n",
                          1,
                          "Cannot replay \"%1\", sweep 2 of 2: 'loud' is not a valid floating "
                          "point value"}),
    [](const ::testing::TestParamInfo<ReplayFailureCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });
