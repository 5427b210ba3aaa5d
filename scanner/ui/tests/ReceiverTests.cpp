// The Receiver menu and the HackRF's controls against a stand-in
// hackrf_sweep: which controls and options apply, the command line, the
// reading of its out-of-order rows, a switch of receiver between sweeps, the
// settings and the checks that halt the loop.
#include "UiTestSupport.h"

#include <QMenu>

namespace {

// One 20 MHz step of hackrf_sweep at 1 MHz bins from 2400 MHz, in the
// order the tool writes its rows: each tuning f gives f..f+5 and f+10..f+15.
const QByteArray kHackrfRows =
    "2026-12-14, 14:05:09.123456, 2400000000, 2405000000, 1000000.00, 20, -80, -81, -30, -82, -83\n"
    "2026-12-14, 14:05:09.123456, 2410000000, 2415000000, 1000000.00, 20, -80, -81, -82, -83, -84\n"
    "2026-12-14, 14:05:09.123456, 2405000000, 2410000000, 1000000.00, 20, -85, -86, -87, -88, -89\n"
    "2026-12-14, 14:05:09.123456, 2415000000, 2420000000, 1000000.00, 20, -90, -91, -92, -93, "
    "-94\n";

// The same in frequency order, as belvane shows it.
const std::vector<double> kHackrfLevels = {-80, -81, -30, -82, -83, -85, -86, -87, -88, -89,
                                           -80, -81, -82, -83, -84, -90, -91, -92, -93, -94};

class HackrfTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The stand-in serves as either tool.
        ASSERT_TRUE(QFile::copy(STANDIN_RTL_POWER, folder + "hackrf_sweep"));
        QFile::setPermissions(folder + "hackrf_sweep",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Chooses the HackRF on 2400-2420 MHz at 1 MHz bins, one pass a sweep.
    void chooseHackrf() {
        item("ReceiverHackRF")->trigger();
        field("FromMHZ")->setValue(2400000000.0);
        field("TillMHZ")->setValue(2420000000.0);
        list("StepSize")->setEditText("1M");
        field("HackRFSweeps")->setValue(1);
    }

    bool shown(const char* name) const { return control(name)->isVisibleTo(form.get()); }
    QStringList runs() const {
        return QString::fromUtf8(readFile("runs.log")).trimmed().split('\n');
    }
};

} // namespace

TEST_F(HackrfTest, ReceiverMenuChoosesTheToolAndTheControlsThatApply) {
    makeForm();
    ASSERT_NE(menu("Receiver1"), nullptr);
    EXPECT_EQ(item("ReceiverRtlSdr")->text(), "RTL2832U (rtl_power)");
    EXPECT_EQ(item("ReceiverHackRF")->text(), "HackRF (hackrf_sweep)");
    EXPECT_TRUE(item("ReceiverRtlSdr")->isChecked());
    const char* rtlControls[] = {"TunerAGC", "Gain", "PPM", "ChooseDongle"};
    const char* hackrfControls[] = {"HackRFLna", "HackRFVga", "HackRFSweeps", "HackRFSerial",
                                    "HackRFAmp"};
    for (const char* name : rtlControls)
        EXPECT_TRUE(shown(name)) << name;
    for (const char* name : hackrfControls)
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(menu("Radio2")->menuAction()->isEnabled());
    // The HackRF's controls sit where the RTL2832U's do, left of "Auto dB".
    EXPECT_EQ(control("HackRFLna")->x(), control("TunerAGC")->x());
    EXPECT_LT(control("HackRFAmp")->geometry().right(), control("AutoAxis")->x());

    sweepOnceToClearResetMaxPending();
    item("ReceiverHackRF")->trigger();
    EXPECT_TRUE(item("ReceiverHackRF")->isChecked());
    EXPECT_FALSE(item("ReceiverRtlSdr")->isChecked());
    EXPECT_TRUE(form->resetMaxPending());
    for (const char* name : rtlControls) {
        EXPECT_FALSE(shown(name)) << name;
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    }
    for (const char* name : hackrfControls)
        EXPECT_TRUE(shown(name)) << name;
    // Crop, direct sampling and peak hold are rtl_power's.
    EXPECT_FALSE(menu("Radio2")->menuAction()->isEnabled());

    item("ReceiverRtlSdr")->trigger();
    for (const char* name : rtlControls) {
        EXPECT_TRUE(shown(name)) << name;
        EXPECT_TRUE(control(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(menu("Radio2")->menuAction()->isEnabled());
}

TEST_F(HackrfTest, SweepRunsHackrfSweepAndShowsItsRowsInFrequencyOrder) {
    setNextScanFile(kHackrfRows);
    makeForm();
    chooseHackrf();
    field("HackRFLna")->setValue(24);
    field("HackRFVga")->setValue(30);
    control<QCheckBox>("HackRFAmp")->setChecked(true);
    control<QLineEdit>("HackRFSerial")->setText("b520001");
    runSweeps(1);

    EXPECT_EQ(runs(), QStringList{"-f 2400:2420 -w 1000000 -l 24 -g 30 -a 1 -d b520001 -1 -r "
                                  "scan.csv"});
    EXPECT_EQ(form->arrays().Levels, kHackrfLevels);
    EXPECT_EQ(status(2), "FFT bins: 19");
    EXPECT_EQ(status(0), "Ready...");
}

// hackrf_sweep's whole MHz and 20 MHz steps cover more than asked for: the
// chart and the monitor list keep to the range.
TEST_F(HackrfTest, BinsOutsideTheRangeAreDropped) {
    setNextScanFile(kHackrfRows);
    makeForm();
    chooseHackrf();
    field("FromMHZ")->setValue(2400500000.0);
    field("TillMHZ")->setValue(2409000000.0);
    runSweeps(1);

    EXPECT_EQ(runs(), QStringList{"-f 2400:2409 -w 1000000 -l 16 -g 20 -a 0 -1 -r scan.csv"});
    EXPECT_EQ(form->arrays().Levels,
              std::vector<double>(kHackrfLevels.begin(), kHackrfLevels.begin() + 9));
    EXPECT_EQ(form->arrays().BinFrequencies.front(), 2400500000.0);
    EXPECT_EQ(form->monitorList().entries(), std::vector<std::string>{"2403000000"});
}

TEST_F(HackrfTest, SwitchingTheReceiverBetweenSweepsRestartsMaximumsAndSizesTheArrays) {
    // A range both tools take (rtl_power up to 2.2 GHz): the rows moved
    // down from 2400 to 2000 MHz.
    const QByteArray rows = QByteArray(kHackrfRows)
                                .replace(" 240", " 200")
                                .replace(" 241", " 201")
                                .replace(" 242", " 202");
    setNextScan(std::vector<double>(60, -20.0));
    makeForm();
    field("FromMHZ")->setValue(2000000000.0);
    field("TillMHZ")->setValue(2020000000.0);
    std::vector<int> highIndex;
    runSweeps(2, [&](int n) {
        highIndex.push_back(form->arrays().HighIndex);
        if (n == 1) {
            setNextScanFile(rows);
            item("ReceiverHackRF")->trigger();
            list("StepSize")->setEditText("1M");
            field("HackRFSweeps")->setValue(1);
        }
    });
    EXPECT_EQ(highIndex, (std::vector<int>{59, 19}));
    // The first sweep's -20 dB would still be held without the restart.
    EXPECT_EQ(form->arrays().MaxLevels, kHackrfLevels);
    const QStringList all = runs();
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].startsWith("-f 2000000000:2020000000:100k")) << all[0].toStdString();
    EXPECT_TRUE(all[1].startsWith("-f 2000:2020 -w 1000000")) << all[1].toStdString();
}

TEST_F(HackrfTest, ChoosingTheHackrfEndsARecordingOfRtlPowerSweeps) {
    setNextScan(std::vector<double>(60, -20.0));
    makeForm();
    {
        DialogDriver<QFileDialog> chooser(
            [&](QFileDialog* dialog) { chooseFile(dialog, folder + "session.csv"); });
        item("RecordSweeps1")->trigger();
        ASSERT_EQ(chooser.seen(), 1);
    }
    ASSERT_TRUE(form->recording());
    runSweeps(1);
    const QByteArray recorded = readFile("session.csv");
    ASSERT_FALSE(recorded.isEmpty());

    setNextScanFile(kHackrfRows);
    chooseHackrf();
    EXPECT_FALSE(form->recording());
    EXPECT_FALSE(item("RecordSweeps1")->isChecked());
    EXPECT_FALSE(item("RecordSweeps1")->isEnabled());
    EXPECT_EQ(status(0), "Recording stopped: recordings hold rtl_power's sweeps");
    runSweeps(1);
    EXPECT_EQ(readFile("session.csv"), recorded);

    item("ReceiverRtlSdr")->trigger();
    EXPECT_TRUE(item("RecordSweeps1")->isEnabled());
}

TEST_F(HackrfTest, SettingsTheToolCannotTakeHaltTheLoopBeforeItStarts) {
    makeForm();
    chooseHackrf();
    ErrorBoxWatcher boxes;
    field("HackRFLna")->setValue(13);
    click(startStop()); // returns once the error box is closed

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "Invalid LNA gain 13 dB: the HackRF takes 0 to 40 dB in steps of 8 dB");
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_FALSE(exists("runs.log"));

    click(startStop());
    field("HackRFLna")->setValue(16);
    list("StepSize")->setEditText("1k");
    click(startStop());
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "Invalid step \"1k\": use a whole number of Hz from 2445 to 5M, "
                              "with an optional k or M (for example 100k)");
    EXPECT_FALSE(exists("runs.log"));
}

TEST_F(HackrfTest, ToolFailureShowsItsLineAndWhatToDo) {
    writeFile("fail_message", "call hackrf_sample_rate_set(20.000 MHz)\n"
                              "hackrf_open() failed: Resource busy (-1000)\nUsage:\n"
                              "\t[-h] # this help\n");
    makeForm();
    chooseHackrf();
    ErrorBoxWatcher boxes;
    click(startStop());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith(
        "\"" + folder +
        "hackrf_sweep\" exited with status 1: hackrf_open() failed: Resource busy "
        "(-1000)\nThe HackRF is in use by another program"))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(form->scanRunning());
}

TEST_F(HackrfTest, TheReceiverAndTheHackrfSettingsAreKeptAndCarriedByPresets) {
    makeForm();
    chooseHackrf();
    field("HackRFVga")->setValue(40);
    ASSERT_TRUE(form->close());
    const QByteArray saved = readFile("belvane.ini");
    EXPECT_TRUE(saved.contains("[Receiver]\nReceiver=1\nHackRFLna=16\nHackRFVga=40\nHackRFAmp=0\n"
                               "HackRFSerial=\nHackRFSweeps=1\n"))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains("TillMHZ=2420000000\n"));

    makeForm();
    EXPECT_TRUE(item("ReceiverHackRF")->isChecked());
    EXPECT_TRUE(shown("HackRFVga"));
    EXPECT_EQ(field("HackRFVga")->value(), 40);
    EXPECT_EQ(field("TillMHZ")->value(), 2420000000.0);

    // A preset of an older version, without the section, brings back the
    // RTL2832U and its controls.
    writeFile("old.ini", "[App]\nFromMHZ=88000000\nTillMHZ=108000000\n");
    form->LoadSettings(folder + "old.ini");
    EXPECT_TRUE(item("ReceiverRtlSdr")->isChecked());
    EXPECT_TRUE(shown("Gain"));
    EXPECT_FALSE(shown("HackRFVga"));
}
