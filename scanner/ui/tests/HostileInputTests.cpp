// Files and values that must not reach the displays or the tool: cut and
// foreign scan.csv files, preset values rtl_power would not understand,
// settings files that are no settings files, layout numbers beyond the
// screen, text that is no UTF-8, and writes on a full disk. Each ends in a
// short, clear message, or is kept as it was.
#include "UiTestSupport.h"

#include <QScreen>
#include <sys/stat.h>

namespace {

// The lines rtl_power writes for 88 to 108 MHz at 100k: eight hops of 2.5 MHz
// with 32 bins of 78125 Hz and the last one repeated, a -80 dB floor.
QByteArray fmBandLines(int lines = 8) {
    QByteArray text;
    for (int hop = 0; hop < lines; ++hop) {
        text += "2026-12-14, 14:05:09, " + QByteArray::number(88000000 + hop * 2500000) + ", " +
                QByteArray::number(90500000 + hop * 2500000) + ", 78125.00, 12";
        for (int bin = 0; bin < 33; ++bin)
            text += ", -80.00";
        text += "\n";
    }
    return text;
}

} // namespace

struct ScanFileCase {
    const char* name;
    QByteArray (*file)();
    const char* message; // %1: the program folder
};
void PrintTo(const ScanFileCase& c, std::ostream* os) {
    *os << c.name;
}

class CutOrForeignScanFile : public UiTest, public ::testing::WithParamInterface<ScanFileCase> {};

// rtl_power on a full disk writes what fits and exits 0; a file of another
// range or another program may lie there too. None of it is shown: the loop
// halts with a message and the last whole sweep stays on screen.
TEST_P(CutOrForeignScanFile, HaltsTheLoopAndShowsNothingOfIt) {
    const ScanFileCase& c = GetParam();
    makeForm();
    field("FromMHZ")->setValue(88000000);
    field("TillMHZ")->setValue(108000000);
    setNextScan(spectrum(264, {30, 200}), 33);
    runSweeps(1);
    const belvane::SweepArrays before = form->arrays();
    const std::vector<std::string> monitored = form->monitorList().entries();
    const int points = chart()->Series1()->dataCount();
    ASSERT_EQ(points, 264);

    setNextScanFile(c.file());
    ErrorBoxWatcher boxes;
    click(startStop());

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], QString(c.message).arg(folder));
    EXPECT_LT(boxes.texts[0].size(), 160);
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_EQ(status(0), "Scanning 88000000-108000000 Hz");
    EXPECT_EQ(chart()->Series1()->dataCount(), points);
    EXPECT_EQ(form->arrays().Levels, before.Levels);
    EXPECT_EQ(form->arrays().MaxLevels, before.MaxLevels);
    EXPECT_EQ(form->monitorList().entries(), monitored);
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, CutOrForeignScanFile,
    ::testing::Values(
        ScanFileCase{"CutAfterThreeOfEightHops", [] { return fmBandLines(3); },
                     "rtl_power wrote an incomplete sweep: 7.5 of 20 MHz (the hops stop at 95.5 "
                     "MHz)"},
        // Three whole lines of 319 bytes, then the fourth cut inside a level.
        ScanFileCase{"CutInsideANumber", [] { return fmBandLines().left(3 * 319 + 100); },
                     "rtl_power wrote an incomplete sweep: 7.5 of 20 MHz (the file ends inside "
                     "line 4)"},
        ScanFileCase{"CutInsideTheHopFields", [] { return fmBandLines().left(3 * 319 + 43); },
                     "rtl_power wrote an incomplete sweep: 7.5 of 20 MHz (the file ends inside "
                     "line 4)"},
        ScanFileCase{"OtherRange",
                     [] {
                         QByteArray text;
                         for (int hop = 0; hop < 4; ++hop)
                             text += "2026-12-14, 14:05:09, " +
                                     QByteArray::number(24000000 + hop * 2797996) + ", " +
                                     QByteArray::number(26797996 + hop * 2797996) +
                                     ", 683100.00, 12, -80.00, -80.00, -80.00, -80.00, -80.00\n";
                         return text;
                     },
                     "rtl_power wrote an incomplete sweep: 0 of 20 MHz (the first hop starts at "
                     "24 MHz)"},
        ScanFileCase{"OtherProgramsCsv", [] { return QByteArray("name,value\nfoo,1\n"); },
                     "rtl_power wrote an incomplete sweep: 0 of 20 MHz (line 1 holds no hop of a "
                     "sweep)"},
        ScanFileCase{"TenMegabyteLevel",
                     [] {
                         return "2026-12-14, 14:05:09, 88000000, 108000000, 10000000.00, 12, " +
                                QByteArray(10 << 20, '1') + "\n";
                     },
                     "The scan file \"%1scan.csv\" is larger than a sweep of 20 MHz in steps of "
                     "100k can be (757 KB)"}),
    [](const auto& row) { return std::string(row.param.name); });

struct PresetCase {
    const char* name;
    QByteArray preset;
    const char* control; // the control that keeps the value
    QString shown;       // what it shows
    QString message;
};
void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.name;
}

class PresetValueRtlPowerCannotTake : public UiTest,
                                      public ::testing::WithParamInterface<PresetCase> {};

// Loading keeps the value as the preset gives it; START then stops at the
// check with the field and the value named, and rtl_power is not started.
TEST_P(PresetValueRtlPowerCannotTake, IsKeptAndStopsTheSweepBeforeTheToolStarts) {
    const PresetCase& c = GetParam();
    setNextScan(spectrum(40, {10}));
    writeFile("preset.ini", "[App]\n" + c.preset + "\n");
    makeForm();
    form->LoadSettings(folder + "preset.ini");
    if (auto* number = form->findChild<QDoubleSpinBox*>(c.control))
        EXPECT_EQ(number->text(), c.shown);
    else if (auto* text = form->findChild<QComboBox*>(c.control))
        EXPECT_EQ(text->currentText(), c.shown);
    else
        ADD_FAILURE() << "no control " << c.control;

    ErrorBoxWatcher boxes;
    click(startStop());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], c.message);
    EXPECT_FALSE(exists("runs.log"));
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
}

const QString kStepRule =
    "\": use a whole number of Hz from 1 to 2800k, with an optional k or M (for example 100k)";

INSTANTIATE_TEST_SUITE_P(
    UiTest, PresetValueRtlPowerCannotTake,
    ::testing::Values(
        PresetCase{"ZeroStep", "StepSizeT=0k", "StepSize", "0k", "Invalid step \"0k" + kStepRule},
        PresetCase{"EmptyStep", "StepSizeT=", "StepSize", "", "Invalid step \"" + kStepRule},
        PresetCase{"LettersForAStep", "StepSizeT=fast", "StepSize", "fast",
                   "Invalid step \"fast" + kStepRule},
        PresetCase{"DecimalStep", "StepSizeT=2.5k", "StepSize", "2.5k",
                   "Invalid step \"2.5k" + kStepRule},
        PresetCase{"LongStepIsQuotedShort", "StepSizeT=" + QByteArray(2047, '9'), "StepSize",
                   QString(2047, '9'), "Invalid step \"" + QString(60, '9') + "..." + kStepRule},
        PresetCase{"StartAboveEnd", "FromMHZ=108000000\nTillMHZ=88000000", "FromMHZ", "108000000",
                   "Invalid range: the start 108000000 Hz must be below the end 88000000 Hz"},
        PresetCase{"NegativeStart", "FromMHZ=-5000000", "FromMHZ", "-5000000",
                   "Invalid range: the start -5000000 Hz is below 0 Hz, the lowest frequency "
                   "rtl_power can tune"},
        PresetCase{"GainOutsideTheList", "Gain=40", "Gain", "",
                   "Invalid gain: no entry of the gain list (0 to 28) is chosen; choose a gain "
                   "or check AGC"}),
    [](const auto& row) { return std::string(row.param.name); });

struct HostileFileCase {
    const char* name;
    // Makes the file at the path.
    void (*make)(const QString& path);
    const char* reason;
};
void PrintTo(const HostileFileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileSettingsFile : public UiTest, public ::testing::WithParamInterface<HostileFileCase> {};

// As a preset: a message, and nothing of the window changes.
TEST_P(HostileSettingsFile, AsAPresetIsRefusedWithAMessage) {
    const HostileFileCase& c = GetParam();
    makeForm();
    c.make(folder + "preset.ini");
    ErrorBoxWatcher boxes;
    DialogDriver<QFileDialog> open(
        [&](QFileDialog* dialog) { chooseFile(dialog, folder + "preset.ini"); });
    item("Loadpreset1")->trigger();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "Cannot load settings from \"" + folder + "preset.ini\". " + c.reason);
    EXPECT_EQ(field("FromMHZ")->value(), 64000000);
    EXPECT_EQ(list("StepSize")->currentText(), "100k");
}

// As the program's own settings file: a message at start (no abort, no
// start that waits forever), then the defaults, and the window works.
TEST_P(HostileSettingsFile, AtStartGivesAMessageAndTheDefaults) {
    const HostileFileCase& c = GetParam();
    c.make(folder + "belvane.ini");
    setNextScan(spectrum(40, {10}));
    {
        ErrorBoxWatcher boxes;
        makeForm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 10000));
        EXPECT_EQ(boxes.texts[0],
                  "Cannot load settings from \"" + folder + "belvane.ini\". " + c.reason);
    }
    EXPECT_EQ(field("FromMHZ")->value(), 64000000);
    EXPECT_EQ(field("TillMHZ")->value(), 108000000);
    EXPECT_EQ(list("StepSize")->currentText(), "100k");
    runSweeps(1);
    EXPECT_EQ(chart()->Series1()->dataCount(), 40);
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, HostileSettingsFile,
    ::testing::Values(HostileFileCase{"LinkToDevZero",
                                      [](const QString& path) { QFile::link("/dev/zero", path); },
                                      "Not a regular file"},
                      HostileFileCase{"Fifo",
                                      [](const QString& path) {
                                          ::mkfifo(QFile::encodeName(path).constData(), 0600);
                                      },
                                      "Not a regular file"},
                      HostileFileCase{"HundredMegabytes",
                                      [](const QString& path) {
                                          QFile file(path);
                                          file.open(QIODevice::WriteOnly);
                                          file.write("[App]\nFromMHZ=1\n");
                                          file.resize(100 * 1024 * 1024);
                                      },
                                      "Larger than 1 MB"}),
    [](const auto& row) { return std::string(row.param.name); });

// A SplitterY near the top of 32 bits overflowed the layout and blanked the
// chart and the waterfall for good (it was written back). It is clamped to
// the screen, so the rule that shrinks a chart taller than the window works
// again, and the value saved is the one shown.
TEST_F(UiTest, SplitterYBeyondTheScreenIsClamped) {
    writeFile("belvane.ini", "[App]\nSplitterY=2147483600\n");
    makeForm();
    EXPECT_EQ(form->chartHeight(), form->frameGeometry().height() - 150);
    EXPECT_GT(chart()->height(), 0);
    EXPECT_GT(waterfallBox()->height(), 0);

    writeFile("preset.ini", "[App]\nSplitterY=2147483647\n");
    form->LoadSettings(folder + "preset.ini");
    EXPECT_EQ(form->chartHeight(), form->screen()->availableGeometry().height());
    form->resize(764, 500);
    QApplication::processEvents();
    EXPECT_EQ(form->chartHeight(), form->frameGeometry().height() - 150);
    EXPECT_GT(waterfallBox()->height(), 0);
    ASSERT_TRUE(form->close());
    EXPECT_TRUE(readFile("belvane.ini")
                    .contains("\nSplitterY=" + QByteArray::number(form->chartHeight()) + "\n"));
}

// A step text that is no UTF-8 is written back with the bytes it was read
// with; one the user types is written as typed.
TEST_F(UiTest, TextFieldsKeepTheBytesTheyWereReadWith) {
    const QByteArray bytes = "100k\xB5\xFF";
    writeFile("belvane.ini", "[App]\nStepSizeT=" + bytes + "\n");
    makeForm();
    ASSERT_TRUE(form->close());
    EXPECT_TRUE(readFile("belvane.ini").contains("\nStepSizeT=" + bytes + "\n"));

    makeForm();
    list("StepSize")->setEditText("25k");
    ASSERT_TRUE(form->close());
    EXPECT_TRUE(readFile("belvane.ini").contains("\nStepSizeT=25k\n"));
}

// "Save list to file..." over an existing list on a full disk: the old list
// is kept whole and no part of the new one is left.
TEST_F(UiTest, SaveListOnAFullDiskKeepsTheOldList) {
    std::vector<std::size_t> peaks;
    for (std::size_t bin = 10; bin < 3000; bin += 12)
        peaks.push_back(bin);
    setNextScan(spectrum(3000, peaks), 300);
    makeForm();
    field("FromMHZ")->setValue(24000000);
    field("TillMHZ")->setValue(324000000);
    runSweeps(1);
    ASSERT_GT(form->monitorList().count(), 200u);
    writeFile("peaks.txt", "88000000\n");

    ErrorBoxWatcher boxes;
    DialogDriver<QFileDialog> save(
        [&](QFileDialog* dialog) { chooseFile(dialog, folder + "peaks.txt"); });
    {
        FileSizeLimit fullDisk(1024);
        monitorItem("Savelisttofile1")->trigger();
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Cannot write file \"" + folder + "peaks.txt\". File too large");
    EXPECT_EQ(readFile("peaks.txt"), "88000000\n");
    EXPECT_EQ(QDir(folder).entryList({"*peaks*"}, QDir::Files | QDir::Hidden),
              QStringList{"peaks.txt"});
}

// Picture export on a full disk: a message, the status bar unchanged, and
// no bitmap, not even an empty one.
TEST_F(UiTest, PictureExportOnAFullDiskLeavesNoFile) {
    setNextScan(spectrum(40, {10}));
    makeForm();
    runSweeps(1);
    ErrorBoxWatcher boxes;
    {
        FileSizeLimit fullDisk(64 * 1024);
        click(control("SavePicturesToFiles"));
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith("Cannot write file \"" + folder + "spectrum_"))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].endsWith(".bmp\". File too large"));
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_EQ(QDir(folder).entryList({"*.bmp*"}, QDir::Files | QDir::Hidden), QStringList());
}
