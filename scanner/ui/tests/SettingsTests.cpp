// Settings at start and close, presets, the checkable menu items and the key
// filter of the scan controls.
#include "UiTestSupport.h"
#include "setting_cases.h"

#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QStatusBar>

// Most tests here write an ini file into the test folder or leave it out, build the window, then
// compare its controls with `currentSettings()` and with the rtl_power arguments made from them.
// Settings travel from file to controls at start or on `LoadSettings`, and back to a file on close
// or when a preset is saved. Tests that watch `resetMaxPending()` change first run one sweep to
// clear it, because it is already set at start. The remaining tests type into the fields, trigger
// menu items and drive file dialogs, covering exclusive items, refused characters, ranges and
// locales.
TEST_F(UiTest, FirstStartShowsTheDefaultsNotTheFormValues) {
    makeForm();
    EXPECT_EQ(field("FromMHZ")->value(), 64000000);
    EXPECT_EQ(field("TillMHZ")->value(), 108000000);
    EXPECT_EQ(list("StepSize")->currentText(), "100k");
    EXPECT_EQ(list("Gain")->currentText(), "0.0");
    EXPECT_EQ(field("PPM")->value(), 0);
    EXPECT_EQ(field("ChooseDongle")->value(), 0);
    EXPECT_FALSE(box("DrawMaxPower")->isChecked());
    EXPECT_FALSE(box("AutoAxis")->isChecked());
    EXPECT_TRUE(item("LeftAxis")->isChecked());
    EXPECT_TRUE(item("BottomAxis")->isChecked());
    for (QAction* cropItem : cropItems())
        EXPECT_FALSE(cropItem->isChecked());
    // The chart height is what the file keeps as SplitterY; with no file it starts at 250.
    EXPECT_EQ(form->chartHeight(), 250);
    EXPECT_TRUE(form->resetMaxPending());
    // With LimitWF off, the waterfall image has this fixed size, whatever size the paint box has
    // on screen.
    EXPECT_EQ(form->waterfall().image().width(), 1920);
    EXPECT_EQ(form->waterfall().image().height(), 1080);
}

// Controls pushed right by a wide font still lie inside the window at start:
// the save button and the two check boxes are reachable without resizing.
TEST_F(UiTest, EveryPanelControlIsInsideTheWindowAtStart) {
    makeForm();
    const QWidget* panel = control("Panel1");
    // Direct children have geometry relative to the panel, so the two sides can be compared.
    // right() is x + width - 1: in a panel 100 wide, a control at x 90 with width 10 ends at 99
    // and just fits.
    for (const QWidget* control :
         panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_LE(control->geometry().right(), panel->width() - 1)
            << control->objectName().toStdString();
    // The width is a minimum because a wide font may need more room, while the height must be
    // exact.
    EXPECT_GE(form->width(), 764);
    EXPECT_EQ(form->height(), 419);
}

TEST_F(UiTest, LimitedWaterfallTakesThePaintBoxSizeAtCreation) {
    // The file must exist before the constructor runs, since the image gets its size there.
    writeFile("belvane.ini", "[App]\nLimitWF=1\n");
    form = std::make_unique<MainWindow>(folder); // not shown yet
    // Without this check, an empty paint box and an empty image would agree in the comparison
    // below and the test would prove nothing.
    EXPECT_GT(waterfallBox()->height(), 0);
    EXPECT_EQ(QSize(form->waterfall().image().width(), form->waterfall().image().height()),
              waterfallBox()->size());
}

TEST_F(UiTest, SettingsAreRestoredAtStartAndWrittenInKeyOrderOnClose) {
    // The [Other] section and the keys left out, such as AutoAxis, matter as much as the values:
    // they show later what a save preserves and where it adds keys.
    writeFile("belvane.ini",
              "[Other]\nKeep=yes\n[App]\nFromMHZ=88000000\nTillMHZ=108000000\nTunerAGC=1\n"
              "DrawMax=1\nMarkPeaks=1\nStepSizeT=25k\nGain=19\nPPM=900\nDongle=3\n"
              "SplitterY=180\nLevelColor=65280\nCrop40=1\nMinDb=-100\nMaxDb=-10\n");
    makeForm();
    EXPECT_EQ(field("FromMHZ")->value(), 88000000);
    EXPECT_TRUE(box("TunerAGC")->isChecked());
    // Automatic gain disables the list, yet the stored entry is still selected in it, as the Gain
    // check below shows.
    EXPECT_FALSE(list("Gain")->isEnabled());
    EXPECT_TRUE(box("DrawMaxPower")->isChecked());
    EXPECT_TRUE(item("MarkPeaks")->isChecked());
    EXPECT_EQ(list("StepSize")->currentText(), "25k");
    // Gain is stored as a position in the list, not as a gain: 19 selects the entry "36.4".
    // StepSizeT is stored as the text itself.
    EXPECT_EQ(list("Gain")->currentText(), "36.4");
    EXPECT_EQ(field("PPM")->value(), 500); // clamped to the field's range
    EXPECT_EQ(field("ChooseDongle")->value(), 3);
    EXPECT_EQ(form->chartHeight(), 180);
    // 65280 is 255 * 256, so the decimal number in the file equals 0x00FF00.
    EXPECT_EQ(form->currentSettings().LevelColor, 0x00FF00);
    // Crop items go in steps of ten percent, so Crop40 is item 4 and gives "-c 40%" in the
    // arguments below.
    EXPECT_TRUE(crop(4)->isChecked());
    EXPECT_EQ(form->currentSettings().MinDb, -100);
    EXPECT_EQ(form->currentSettings().MaxDb, -10);
    // No -g appears because TunerAGC is on, and -p carries the clamped 500 rather than the 900 in
    // the file.
    EXPECT_EQ(belvane::BuildArguments(form->currentSettings()).text,
              "-f 88000000:108000000:25k -c 40% -p 500 -d 3 -1 -i 1s scan.csv");

    // A change made after loading shows that closing writes the current control values and does
    // not just copy the file back.
    field("PPM")->setValue(-7);
    ASSERT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());

    const QList<QByteArray> lines = readFile("belvane.ini").split('\n');
    QStringList keys;
    bool inApp = false;
    // Keys are collected from [App] alone: each header line switches `inApp` on or off, so Keep
    // from [Other] is left out.
    for (const QByteArray& line : lines) {
        if (line.startsWith('['))
            inApp = line.trimmed() == "[App]";
        else if (inApp && line.contains('='))
            keys << QString(line.left(line.indexOf('=')));
    }
    // MinDb and MaxDb are kept from the file, never written.
    QStringList expected = {
        "FromMHZ", "TillMHZ",  "TunerAGC",  "DrawMax",    "AutoAxis",  "LeftAxis",  "BottomAxis",
        "LimitWF", "DrawTime", "MarkPeaks", "DSampling",  "EPeakHold", "StepSizeT", "Gain",
        "PPM",     "Dongle",   "SplitterY", "LevelColor", "MaxColor",  "WFColor",   "Crop0",
        "Crop10",  "Crop20",   "Crop30",    "Crop40",     "Crop50",    "Crop60",    "Crop70",
        "Crop80",  "Crop90",   "Crop100",   "MinDb",      "MaxDb"};
    // Keys already in the file keep their places, and missing ones go behind them. AutoAxis
    // therefore does not slip in between DrawMax and MarkPeaks here, though it stands there in a
    // fresh file.
    EXPECT_EQ(QStringList(keys.mid(0, 10)).join(','),
              QStringList({"FromMHZ", "TillMHZ", "TunerAGC", "DrawMax", "MarkPeaks", "StepSizeT",
                           "Gain", "PPM", "Dongle", "SplitterY"})
                  .join(','));
    EXPECT_TRUE(readFile("belvane.ini").contains("[Other]\nKeep=yes"));
    EXPECT_TRUE(readFile("belvane.ini").contains("PPM=-7"));

    // A fresh file gets exactly the written keys, in their order.
    QFile::remove(folder + "belvane.ini");
    makeForm();
    ASSERT_TRUE(form->close());
    keys.clear();
    // Headers hold no '=' and are skipped, so the keys of all sections end up in one list.
    // "Receiver" in the expected list is thus a key, not the section's header.
    for (const QByteArray& line : readFile("belvane.ini").split('\n'))
        if (line.contains('='))
            keys << QString(line.left(line.indexOf('=')));
    // Drops MinDb and MaxDb, which must happen while they are still the last two entries, before
    // the receiver keys are appended.
    expected.removeLast();
    expected.removeLast();
    // The [Receiver] section follows the [App] keys.
    expected << "Receiver"
             << "HackRFLna"
             << "HackRFVga"
             << "HackRFAmp"
             << "HackRFSerial"
             << "HackRFSweeps";
    EXPECT_EQ(keys, expected);
}

// What each control with a name shows: marks, texts, the chart's height.
QMap<QString, QString> shownValues(const QObject& window) {
    QMap<QString, QString> shown;
    // The search covers all descendants, and results are filed by object name, so of two objects
    // sharing a name the later one replaces the earlier.
    for (const QObject* object : window.findChildren<QObject*>()) {
        const QString name = object->objectName();
        // Actions that can't be checked are left out. The line edits inside spin boxes and combo
        // boxes are skipped too, because their parent already reports the same text and one change
        // would otherwise count twice.
        if (const auto* item = qobject_cast<const QAction*>(object); item && item->isCheckable())
            shown[name] = item->isChecked() ? "checked" : "unchecked";
        else if (const auto* check = qobject_cast<const QCheckBox*>(object))
            shown[name] = check->isChecked() ? "checked" : "unchecked";
        else if (const auto* field = qobject_cast<const QAbstractSpinBox*>(object))
            shown[name] = field->text();
        else if (const auto* choice = qobject_cast<const QComboBox*>(object))
            shown[name] = choice->currentText();
        else if (const auto* text = qobject_cast<const QLineEdit*>(object);
                 text && qobject_cast<const QAbstractSpinBox*>(text->parent()) == nullptr &&
                 qobject_cast<const QComboBox*>(text->parent()) == nullptr)
            shown[name] = text->text();
        else if (const auto* plot = dynamic_cast<const LevelChart*>(object))
            shown[name] = QString::number(plot->height());
    }
    return shown;
}

// Runs once for each row of the table; a row supplies the file text, the name of the control and
// the change expected in the settings.
class OneSettingInTheWindow : public UiTest,
                              public ::testing::WithParamInterface<belvane::test::OneSettingCase> {
};

// A preset that sets one key changes that key's control and nothing else the
// window shows, and the window's settings differ from the defaults in that
// key's member alone.
TEST_P(OneSettingInTheWindow, ChangesItsOwnControlOnly) {
    const belvane::test::OneSettingCase& c = GetParam();
    makeForm();
    // Taken after the window is built with defaults, so any difference later comes from loading
    // the preset.
    const QMap<QString, QString> before = shownValues(*form);
    writeFile("one.ini", QByteArray::fromStdString(c.fileText()));
    form->LoadSettings(folder + "one.ini");

    const QMap<QString, QString> after = shownValues(*form);
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key();
    // Checking a radio item takes the mark from the partner that had it.
    QStringList expectedChanged = *c.control ? QStringList{c.control} : QStringList{};
    // A partner counts as changed only if it was checked before. Crop items start with none
    // checked, so checking one of them adds no second name.
    if (const auto* radio = form->findChild<QAction*>(c.control); radio && radio->actionGroup())
        for (const QAction* partner : radio->actionGroup()->actions())
            if (partner != radio && before.value(partner->objectName()) == "checked")
                expectedChanged << partner->objectName();
    // `changed` was filled in the map's key order, which is sorted by name, so the expected names
    // need the same order to compare equal.
    expectedChanged.sort();
    EXPECT_EQ(changed, expectedChanged);
    // Starts from default settings and applies the row's change, so a preset that disturbs any
    // other member compared by == fails here, even if no control shows it.
    belvane::ScanSettings expected;
    c.change(expected);
    EXPECT_EQ(form->currentSettings(), expected);
}

// The key becomes part of the test name, so keys in the table must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryKey, OneSettingInTheWindow,
                         ::testing::ValuesIn(belvane::test::kOneSettingCases),
                         [](const auto& row) { return std::string(row.param.key); });

TEST_F(UiTest, UnwritableSettingsKeepTheWindowOpen) {
    setNextScan(spectrum(40, {10}));
    form = std::make_unique<MainWindow>(folder, folder + "missing/folder/belvane.ini");
    form->show();
    ErrorBoxWatcher boxes;
    // The three results start at the opposite of what is expected, so the test fails if the
    // callback does not run.
    bool closed = true;
    bool visible = false;
    bool running = false;
    runSweeps(1, [&](int) { // closed while the loop runs
        closed = form->close();
        visible = form->isVisible();
        running = form->scanRunning();
    });
    EXPECT_FALSE(closed);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Unable to write to " + folder + "missing/folder/belvane.ini");
    EXPECT_TRUE(visible);
    EXPECT_TRUE(running);
}

TEST_F(UiTest, PresetsLoadAndSaveThroughTheFileDialogs) {
    // Two crop keys are set on purpose: the items exclude each other, and Crop50 is the one left
    // checked.
    writeFile("preset.ini", "[App]\nCrop10=1\nCrop50=1\nTunerAGC=1\nStepSizeT=1M\n");
    makeForm();
    // Clears the flag set at start, so that finding it set after the load proves the preset asked
    // for a max-hold reset.
    sweepOnceToClearResetMaxPending();

    // The driver has to exist before the trigger, which returns only once the dialog has been
    // answered.
    DialogDriver<QFileDialog> open([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), QStringList({"belvane preset files (*.ini)"}));
        EXPECT_EQ(dialog->defaultSuffix(), "ini");
        EXPECT_EQ(QDir(dialog->directory()).absolutePath() + '/', folder);
        chooseFile(dialog, folder + "preset.ini");
    });
    item("Loadpreset1")->trigger();
    ASSERT_EQ(open.seen(), 1);
    for (int i = 0; i < belvane::kCropCount; ++i)
        EXPECT_EQ(crop(i)->isChecked(), i == 5);
    EXPECT_TRUE(box("TunerAGC")->isChecked());
    EXPECT_FALSE(list("Gain")->isEnabled());
    EXPECT_EQ(list("StepSize")->currentText(), "1M");
    EXPECT_TRUE(form->resetMaxPending());

    // Switching automatic gain off enables the gain list again, and the saved preset must then
    // hold TunerAGC=0 instead of the loaded 1.
    box("TunerAGC")->click();
    EXPECT_TRUE(list("Gain")->isEnabled());

    // The name is given without an extension; the dialog's default suffix turns "mine" into the
    // mine.ini read below.
    DialogDriver<QFileDialog> save([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->selectedNameFilter(), "belvane preset files (*.ini)");
        chooseFile(dialog, folder + "mine");
    });
    item("Savepreset1")->trigger();
    ASSERT_EQ(save.seen(), 1);
    const QByteArray written = readFile("mine.ini");
    EXPECT_TRUE(written.contains("Crop50=1"));
    EXPECT_TRUE(written.contains("TunerAGC=0"));
    EXPECT_TRUE(written.contains("StepSizeT=1M"));
}

// The save dialog is shared: "Save preset..." offers the name chosen last,
// also by "Save list to file...", which clears the name before its own use.
TEST_F(UiTest, SavePresetOffersTheNameChosenLastInTheSharedDialog) {
    makeForm();
    // Opens the save dialog just to read the name it offers, then rejects it so that looking saves
    // nothing. "fileNameEdit" is the name field of Qt's own dialog, so a native one would not work
    // here.
    auto offeredName = [this] {
        QString offered;
        DialogDriver<QFileDialog> look([&](QFileDialog* dialog) {
            offered = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            dialog->reject();
        });
        item("Savepreset1")->trigger();
        return offered;
    };
    DialogDriver<QFileDialog> preset(
        [&](QFileDialog* dialog) { chooseFile(dialog, folder + "mine.ini"); });
    item("Savepreset1")->trigger();
    EXPECT_EQ(offeredName(), "mine.ini");

    DialogDriver<QFileDialog> list(
        [&](QFileDialog* dialog) { chooseFile(dialog, folder + "peaks.txt"); });
    monitorItem("Savelisttofile1")->trigger();
    ASSERT_TRUE(exists("peaks.txt"));
    // Qt's dialog may give the offered name the preset filter's extension.
    EXPECT_EQ(QFileInfo(offeredName()).completeBaseName(), "peaks");

    // Even a cancelled list save clears the shared name, so the preset dialog offers nothing
    // afterwards.
    DialogDriver<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
    monitorItem("Savelisttofile1")->trigger();
    EXPECT_EQ(offeredName(), "");
}

TEST_F(UiTest, CheckableMenuItemsToggleAndCropItemsFormARadioGroup) {
    makeForm();
    // One exclusive group: the menu marks the crop items as radio items.
    ASSERT_NE(crop(0)->actionGroup(), nullptr);
    // isExclusive() is also true for a group whose checked item may be unchecked, so it does not
    // conflict with the second trigger of item 10 further down.
    EXPECT_TRUE(crop(0)->actionGroup()->isExclusive());
    for (QAction* cropItem : cropItems())
        EXPECT_EQ(cropItem->actionGroup(), crop(0)->actionGroup());
    crop(2)->trigger();
    crop(10)->trigger();
    for (int i = 0; i < belvane::kCropCount; ++i)
        EXPECT_EQ(crop(i)->isChecked(), i == 10);
    item("DirectSampling")->trigger();
    item("Enablepeakhold")->trigger();
    // Item 10 is passed as 99%, not 100%, and -g is present because automatic gain is off.
    EXPECT_EQ(belvane::BuildArguments(form->currentSettings()).text,
              "-f 64000000:108000000:100k -g 0.0 -D -P -c 99% -p 0 -d 0 -1 -i 1s scan.csv");
    crop(10)->trigger(); // the checked one unchecks: no crop at all
    for (QAction* cropItem : cropItems())
        EXPECT_FALSE(cropItem->isChecked());
    sweepOnceToClearResetMaxPending();
    item("MarkPeaks")->trigger();
    EXPECT_TRUE(item("MarkPeaks")->isChecked());
    EXPECT_FALSE(form->resetMaxPending()); // menu marks leave max-hold alone
}

TEST_F(UiTest, MenuHintsShowInTheStatusBar) {
    makeForm();
    // popup() returns at once, unlike exec(), so the test can go on to choose the active item
    // itself.
    menu("PopupMenu1")->popup(form->mapToGlobal(QPoint(10, 10)));
    menu("PopupMenu1")->setActiveAction(item("Loadpreset1"));
    EXPECT_EQ(form->statusBar()->currentMessage(), "Load software settings from preset file");
    menu("Radio1")->popup(form->mapToGlobal(QPoint(40, 40)));
    menu("Radio1")->setActiveAction(item("LimitWaterFall"));
    EXPECT_EQ(form->statusBar()->currentMessage(),
              "Enable this option to limit waterfall image resolution by its real screen size "
              "(otherwise 1920*1080)");
    menu("Radio1")->hide();
    menu("PopupMenu1")->hide();
    EXPECT_EQ(form->statusBar()->currentMessage(), "");
}

TEST_F(UiTest, KeyFilterLetsOnlyDigitsAndSuffixesThrough) {
    makeForm();
    // The typed text would otherwise be added to the default "100k". The filter drops the point,
    // so "2.5k" becomes "25k" and not a fraction.
    list("StepSize")->lineEdit()->clear();
    QTest::keyClicks(list("StepSize"), "2.5k");
    EXPECT_EQ(list("StepSize")->currentText(), "25k");

    field("PPM")->findChild<QLineEdit*>()->clear();
    // The flag must be clear before the key press, or the check after it would pass without the
    // key having any effect.
    sweepOnceToClearResetMaxPending();
    QTest::keyClicks(field("PPM"), "-");
    EXPECT_TRUE(form->resetMaxPending()); // also for a refused character
    EXPECT_EQ(field("PPM")->text(), "");
    QTest::keyClicks(field("PPM"), "12");
    EXPECT_EQ(field("PPM")->value(), 12);

    field("FromMHZ")->findChild<QLineEdit*>()->clear();
    // The suffix letter passes, while the space and the x are dropped.
    QTest::keyClicks(field("FromMHZ"), "88M x");
    EXPECT_EQ(field("FromMHZ")->text(), "88M");
    EXPECT_EQ(field("FromMHZ")->value(), 0); // no integer: the lower bound

    field("ChooseDongle")->findChild<QLineEdit*>()->clear();
    QTest::keyClicks(field("ChooseDongle"), "k");
    EXPECT_EQ(field("ChooseDongle")->value(), 0);
    // The range ends at 100: a larger value is clamped to it, and stepping up from there stays put
    // instead of wrapping round to 0.
    field("ChooseDongle")->setValue(250);
    EXPECT_EQ(field("ChooseDongle")->value(), 100);
    field("ChooseDongle")->stepUp();
    EXPECT_EQ(field("ChooseDongle")->value(), 100);
}

// The fields show and read plain integer text whatever the locale: one that
// writes a minus as U+2212 or its own digits must not turn an edit of a
// negative correction into the lower bound, nor a frequency into 0.
TEST_F(UiTest, NumberFieldsKeepIntegerTextInAnyLocale) {
    makeForm();
    field("PPM")->setLocale(QLocale(QLocale::Swedish, QLocale::Sweden));
    field("PPM")->setValue(-7);
    EXPECT_EQ(field("PPM")->text(), "-7");
    // interpretText() makes the field parse its own text again, as after an edit. value() alone
    // would just return the -7 set above and hide a text that can't be read back.
    field("PPM")->interpretText();
    EXPECT_EQ(field("PPM")->value(), -7);

    // This locale can bring its own digits and group separators; the field must still show eight
    // plain digits.
    field("FromMHZ")->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    field("FromMHZ")->setValue(88000000);
    EXPECT_EQ(field("FromMHZ")->text(), "88000000");
    field("FromMHZ")->interpretText();
    EXPECT_EQ(field("FromMHZ")->value(), 88000000);
}
