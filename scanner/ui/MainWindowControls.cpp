// The main window's controls: the panel and the options menu, built from
// the tables below, the status bar and the dialogs, and the mapping between
// the settings and the controls they belong to.
#include "FormTables.h"
#include "HandlerBoundary.h"
#include "LevelChart.h"
#include "MainWindow.h"
#include "MainWindowState.h"
#include "Widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <array>
#include <belvane/hackrf_sweep.h>
#include <iterator>

using Handler = void (MainWindow::*)();
using Condition = bool (MainWindow::*)() const;

// A control of the panel and the handler its change calls; a control with a
// condition is enabled only while it holds, one with a visibility condition
// is shown only while that holds (the controls of the two receivers share
// their place on the panel).
struct MainWindow::PanelRow {
    ControlShape control;
    Handler onChange = nullptr;
    Condition enabledWhen = nullptr;
    Condition visibleWhen = nullptr;
};

// A row of the options menu and the handler its click calls; check and
// radio items have none (they flip their own mark: the design's
// InvertMenuitem). A row with a condition is enabled only while it holds.
struct MainWindow::MenuRow {
    MenuItemShape item;
    Handler onClick = nullptr;
    Condition enabledWhen = nullptr;
};

namespace {

// Frequencies reach beyond 32 bits (a HackRF tunes up to 7.25 GHz). Ten
// digits keep the fields as wide as the 32-bit range did.
constexpr qint64 kLargestFrequency = 9999999999; // Hz, almost 10 GHz
constexpr NumberRange kFrequencyRange = {-kLargestFrequency, kLargestFrequency, 0, 1000000};
constexpr NumberRange kPpmRange = {-500, 500, -500, 1};
constexpr NumberRange kDongleRange = {0, 100, 0, 1};
// The HackRF's gain stages, in their own steps.
constexpr NumberRange kLnaRange = {belvane::kHackrfLnaGain.lowest, belvane::kHackrfLnaGain.highest,
                                   belvane::kHackrfLnaGain.lowest, belvane::kHackrfLnaGain.step};
constexpr NumberRange kVgaRange = {belvane::kHackrfVgaGain.lowest, belvane::kHackrfVgaGain.highest,
                                   belvane::kHackrfVgaGain.lowest, belvane::kHackrfVgaGain.step};
constexpr NumberRange kSweepsRange = {1, belvane::kMostHackrfPasses, 1, 1};
const std::span<const std::string_view> kStepSizes = belvane::kStepSizeEntries;
const std::span<const std::string_view> kGains = belvane::kGainEntries;

} // namespace

// Left to right; the scan controls (fields and lists) also pass typed keys
// through PressResetMaxPowerLevel.
// clang-format off
const MainWindow::PanelRow MainWindow::kPanelRows[] = {
    {{"StartStop", ControlKind::Button, 3, 75, "START"}, &MainWindow::StartStopClick},
    {{"OptionsButton", ControlKind::PictureButton, 84, 40, "", "Advanced program options",
      QStyle::SP_FileDialogDetailedView}, &MainWindow::OptionsButtonClick},
    {{"FromMHZ", ControlKind::NumberField, 130, 82, "1090000000", "Start scanning from, Hz",
      kFrequencyRange}, &MainWindow::ResetMaxPowerLevel},
    {{"TillMHZ", ControlKind::NumberField, 215, 82, "1090000000", "Scan to, Hz",
      kFrequencyRange}, &MainWindow::ResetMaxPowerLevel},
    {{"StepSize", ControlKind::TextList, 300, 48, "10k", "Scanning step size", kStepSizes},
     &MainWindow::ResetMaxPowerLevel},
    // The RTL2832U's controls, then the HackRF's in the same place. Those of
    // the receiver not chosen are hidden; the RTL2832U's are also disabled
    // then, like the rtl_power options of the menu.
    {{"TunerAGC", ControlKind::CheckBox, 382, 41, "AGC", "Use Tuner AGC when checked"},
     &MainWindow::TunerAGCClick, &MainWindow::rtlChosen, &MainWindow::rtlChosen},
    {{"Gain", ControlKind::ChoiceList, 424, 47, "36.4", "Gain value", kGains},
     &MainWindow::ResetMaxPowerLevel, &MainWindow::gainApplies, &MainWindow::rtlChosen},
    {{"PPM", ControlKind::NumberField, 474, 40, "90", "PPM correction value", kPpmRange},
     &MainWindow::ResetMaxPowerLevel, &MainWindow::rtlChosen, &MainWindow::rtlChosen},
    {{"ChooseDongle", ControlKind::NumberField, 516, 30, "1", "Dongle Nr#", kDongleRange},
     &MainWindow::ResetMaxPowerLevel, &MainWindow::rtlChosen, &MainWindow::rtlChosen},
    {{"HackRFLna", ControlKind::NumberField, 382, 38, "16",
      "HackRF LNA gain, dB (0 to 40 in steps of 8)", kLnaRange},
     &MainWindow::ResetMaxPowerLevel, nullptr, &MainWindow::hackrfChosen},
    {{"HackRFVga", ControlKind::NumberField, 422, 38, "20",
      "HackRF VGA gain, dB (0 to 62 in steps of 2)", kVgaRange},
     &MainWindow::ResetMaxPowerLevel, nullptr, &MainWindow::hackrfChosen},
    {{"HackRFSweeps", ControlKind::NumberField, 462, 38, "32",
      "Sweeps of the HackRF averaged into one (more: a calmer noise floor, fewer false peaks)",
      kSweepsRange}, &MainWindow::ResetMaxPowerLevel, nullptr, &MainWindow::hackrfChosen},
    {{"HackRFSerial", ControlKind::TextField, 502, 64, "",
      "HackRF serial number, or its last digits (empty: the first HackRF)"},
     &MainWindow::ResetMaxPowerLevel, nullptr, &MainWindow::hackrfChosen},
    {{"HackRFAmp", ControlKind::CheckBox, 568, 20, "Amp",
      "Switch the HackRF's RF amplifier on (+14 dB)"},
     &MainWindow::ResetMaxPowerLevel, nullptr, &MainWindow::hackrfChosen},
    {{"AutoAxis", ControlKind::CheckBox, 572, 57, "Auto dB", "Automatically adjust dB axis"},
     &MainWindow::AutoAxisClick},
    {{"DrawMaxPower", ControlKind::CheckBox, 634, 68, "Maximums", "Draw spectrum power maximums"},
     &MainWindow::AutoAxisClick},
    {{"SavePicturesToFiles", ControlKind::PictureButton, 718, 40, "",
      "Immediately save spectrum and waterfall to bitmap files", QStyle::SP_DialogSaveButton},
     &MainWindow::SavePicturesToFilesClick},
};

// In menu order; the rows between a SubMenu row and its EndSubMenu row are
// the submenu's items.
const MainWindow::MenuRow MainWindow::kMenuRows[] = {
    {{"Loadpreset1", MenuRowKind::Item, "Load preset...", "Load software settings from preset file"},
     &MainWindow::Loadpreset1Click},
    {{"Savepreset1", MenuRowKind::Item, "Save preset...",
      "Save current software settings to a preset file"}, &MainWindow::Savepreset1Click},
    {{"N1", MenuRowKind::Separator}},
    {{"Receiver1", MenuRowKind::SubMenu, "Receiver"}},
        {{"ReceiverRtlSdr", MenuRowKind::Radio, "RTL2832U (rtl_power)",
          "Scan with an RTL2832U receiver through rtl_power"}, &MainWindow::ReceiverClick},
        {{"ReceiverHackRF", MenuRowKind::Radio, "HackRF (hackrf_sweep)",
          "Scan with a HackRF through hackrf_sweep (1 MHz to 6 GHz)"}, &MainWindow::ReceiverClick},
    {{"", MenuRowKind::EndSubMenu}},
    {{"Radio2", MenuRowKind::SubMenu, "Rtl_power options..."}, nullptr, &MainWindow::rtlChosen},
        {{"Cropfactor1", MenuRowKind::SubMenu, "Crop percent..."}},
            {{"Crop0", MenuRowKind::OptionalRadio, "0%"}},
            {{"Crop10", MenuRowKind::OptionalRadio, "10%"}},
            {{"Crop20", MenuRowKind::OptionalRadio, "20%"}},
            {{"Crop30", MenuRowKind::OptionalRadio, "30%"}},
            {{"Crop40", MenuRowKind::OptionalRadio, "40%"}},
            {{"Crop50", MenuRowKind::OptionalRadio, "50%"}},
            {{"Crop60", MenuRowKind::OptionalRadio, "60%"}},
            {{"Crop70", MenuRowKind::OptionalRadio, "70%"}},
            {{"Crop80", MenuRowKind::OptionalRadio, "80%"}},
            {{"Crop90", MenuRowKind::OptionalRadio, "90%"}},
            {{"Crop100", MenuRowKind::OptionalRadio, "100%"}},
        {{"", MenuRowKind::EndSubMenu}},
        {{"DirectSampling", MenuRowKind::Check, "Direct sampling",
          "Use direct sampling instead of quadrature one"}},
        {{"Enablepeakhold", MenuRowKind::Check, "Enable peak hold"}},
    {{"", MenuRowKind::EndSubMenu}},
    {{"Colors1", MenuRowKind::SubMenu, "Set colors..."}},
        {{"Spectrumgraphcolor1", MenuRowKind::Item, "Spectrum graph color...",
          "Assign spectrum power color"}, &MainWindow::Spectrumgraphcolor1Click},
        {{"Spectrummaxcolor1", MenuRowKind::Item, "Spectrum max color...",
          "Assign spectrum max power color"}, &MainWindow::Spectrummaxcolor1Click},
        {{"Waterfallcolor1", MenuRowKind::Item, "Waterfall color..."},
         &MainWindow::Waterfallcolor1Click},
    {{"", MenuRowKind::EndSubMenu}},
    {{"Radio1", MenuRowKind::SubMenu, "Visual settings..."}},
        {{"LeftAxis", MenuRowKind::Check, "Show level axis (dB)", "Show left spectrum axis"}},
        {{"BottomAxis", MenuRowKind::Check, "Show frequency axis (Hz)",
          "Show bottom spectrum axis"}},
        {{"LimitWaterFall", MenuRowKind::Check, "Limit waterfall to screen size",
          "Enable this option to limit waterfall image resolution by its real screen size "
          "(otherwise 1920*1080)"}},
        {{"DrawTimeMarker", MenuRowKind::Check, "Draw time marker",
          "Draw time marker at the left side of waterfall"}},
        {{"MarkPeaks", MenuRowKind::Check, "Mark peaks"}},
    {{"", MenuRowKind::EndSubMenu}},
    {{"N3", MenuRowKind::Separator}},
    {{"Showfreqmonitor1", MenuRowKind::Item, "Show/hide freq monitor"},
     &MainWindow::Showfreqmonitor1Click},
    {{"N4", MenuRowKind::Separator}},
    {{"ExportScan1", MenuRowKind::SubMenu, "Export scan"}},
        {{"ExportLevels1", MenuRowKind::Item, "Levels as CSV...",
          "Save the latest sweep's levels as a scan for frequency-coordination software"},
         &MainWindow::ExportLevelsClick, &MainWindow::levelsExist},
        {{"ExportMaximums1", MenuRowKind::Item, "Maximums as CSV...",
          "Save the held maximums as a scan for frequency-coordination software"},
         &MainWindow::ExportMaximumsClick, &MainWindow::maximumsExist},
    {{"", MenuRowKind::EndSubMenu}},
    {{"RecordSweeps1", MenuRowKind::Check, "Record sweeps...",
      "Append every completed sweep to a file in rtl_power's CSV form"},
     &MainWindow::RecordSweepsClick, &MainWindow::rtlChosen},
    {{"ReplayRecording1", MenuRowKind::Check, "Replay recording...",
      "Play a recording of sweeps through the displays without the receiver"},
     &MainWindow::ReplayRecordingClick},
    {{"ReplaySpeed1", MenuRowKind::SubMenu, "Replay speed"}},
        {{"ReplayAsRecorded", MenuRowKind::Radio, "As recorded",
          "Wait between sweeps as long as between their recorded times"},
         &MainWindow::ReplaySpeedClick},
        {{"ReplayFast", MenuRowKind::Radio, "As fast as possible"}, &MainWindow::ReplaySpeedClick},
    {{"", MenuRowKind::EndSubMenu}},
};
// clang-format on

namespace {

// Connects the signal that counts as the control's change to the handler.
void connectChange(QWidget* control, ControlKind kind, MainWindow* window, Handler handler) {
    if (handler == nullptr) {
        return;
    }
    const auto run = Guarded([window, handler] { (window->*handler)(); });
    switch (kind) {
    case ControlKind::Button:
    case ControlKind::PictureButton:
        QObject::connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, window,
                         run);
        break;
    case ControlKind::CheckBox:
        QObject::connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, window, run);
        break;
    case ControlKind::NumberField:
        QObject::connect(static_cast<QDoubleSpinBox*>(control), &QDoubleSpinBox::textChanged,
                         window, run);
        break;
    case ControlKind::TextField:
        QObject::connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, window, run);
        break;
    case ControlKind::TextList:
        QObject::connect(static_cast<QComboBox*>(control), &QComboBox::currentTextChanged, window,
                         run);
        break;
    case ControlKind::ChoiceList:
        QObject::connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged, window,
                         run);
        break;
    }
}

} // namespace

void MainWindow::buildPanel() {
    m_panel = new QWidget(centralWidget());
    m_panel->setObjectName("Panel1");
    std::vector<QWidget*> controls;
    std::vector<ControlShape> shapes;
    for (const PanelRow& row : kPanelRows) {
        QWidget* control = MakeControl(row.control, m_panel);
        connectChange(control, row.control.kind, this, row.onChange);
        if (row.enabledWhen != nullptr) {
            m_enabledWhen.emplace_back(control, row.enabledWhen);
        }
        if (row.visibleWhen != nullptr) {
            m_visibleWhen.emplace_back(control, row.visibleWhen);
        }
        // The key filter of the scan controls watches the field as well as
        // the line edit inside it.
        const ControlKind kind = row.control.kind;
        if (kind == ControlKind::NumberField || kind == ControlKind::TextList ||
            kind == ControlKind::ChoiceList) {
            control->installEventFilter(this);
            if (auto* edit = control->findChild<QLineEdit*>()) {
                edit->installEventFilter(this);
            }
        }
        controls.push_back(control);
        shapes.push_back(row.control);
    }
    placeControls(controls, shapes);
    m_startStop = m_panel->findChild<QPushButton*>("StartStop");
}

// A run of rows shown under another condition than the row before, whose
// first design place is an earlier row's, takes that row's place: the
// HackRF's controls sit where the RTL2832U's do. The other controls are laid
// out as if the run were not there; the run is laid out on its own from the
// replaced row's place, and the controls after it move right only as far as
// the run is wider than what it replaces.
void MainWindow::placeControls(const std::vector<QWidget*>& controls,
                               const std::vector<ControlShape>& shapes) {
    const std::size_t count = controls.size();
    std::size_t runBegin = count;
    std::size_t replaced = count;
    for (std::size_t i = 1; i < count && runBegin == count; ++i) {
        const Condition shownWhen = kPanelRows[i].visibleWhen;
        if (shownWhen == nullptr || kPanelRows[i - 1].visibleWhen == shownWhen) {
            continue;
        }
        for (std::size_t j = 0; j < i && runBegin == count; ++j) {
            if (shapes[j].left == shapes[i].left) {
                replaced = j;
                runBegin = i;
            }
        }
    }
    if (runBegin == count) {
        PlaceLeftToRight(controls, shapes);
        return;
    }
    std::size_t runEnd = runBegin;
    while (runEnd < count && kPanelRows[runEnd].visibleWhen == kPanelRows[runBegin].visibleWhen) {
        ++runEnd;
    }

    std::vector<QWidget*> others;
    std::vector<ControlShape> otherShapes;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < runBegin || i >= runEnd) {
            others.push_back(controls[i]);
            otherShapes.push_back(shapes[i]);
        }
    }
    PlaceLeftToRight(others, otherShapes);
    const std::span<QWidget* const> run(controls.data() + runBegin, runEnd - runBegin);
    PlaceLeftToRight(run, std::span<const ControlShape>(shapes.data() + runBegin, run.size()));
    const int dx = controls[replaced]->x() - run.front()->x();
    for (QWidget* control : run) {
        control->move(control->x() + dx, control->y());
    }
    if (runEnd == count) {
        return;
    }
    // The design's gap between the replaced controls and the next one.
    const int gap = shapes[runEnd].left - (shapes[runBegin - 1].left + shapes[runBegin - 1].width);
    const int overflow = run.back()->geometry().right() + 1 + gap - controls[runEnd]->x();
    if (overflow > 0) {
        for (std::size_t i = runEnd; i < count; ++i) {
            controls[i]->move(controls[i]->x() + overflow, controls[i]->y());
        }
    }
}

void MainWindow::buildMenu() {
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName("PopupMenu1");
    std::vector<MenuItemShape> items;
    for (const MenuRow& row : kMenuRows) {
        items.push_back(row.item);
    }
    std::vector<QMenu*> menus = {m_popupMenu};
    const std::vector<QAction*> actions = BuildMenu(m_popupMenu, items, menus);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const MenuRow& row = kMenuRows[i];
        if (row.onClick != nullptr) {
            connect(actions[i], &QAction::triggered, this,
                    Guarded([this, handler = row.onClick] { (this->*handler)(); }));
        }
        if (row.enabledWhen != nullptr) {
            m_enabledWhen.emplace_back(actions[i], row.enabledWhen);
        }
    }
    findChild<QAction*>("ReplayAsRecorded")->setChecked(true);
    // A pop-up menu is a window of its own, so its status tips stop there;
    // the hovered item's hint is shown in this window's status bar instead.
    for (QMenu* menu : menus) {
        connect(menu, &QMenu::aboutToShow, this, Guarded([this] { updateEnabledState(); }));
        connect(menu, &QMenu::hovered, this, Guarded([this](QAction* action) {
                    statusBar()->showMessage(action->statusTip());
                }));
        connect(menu, &QMenu::aboutToHide, this, Guarded([this] { statusBar()->clearMessage(); }));
    }
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    const int widths[3] = {250, 120, 50};
    const char* texts[3] = {"Ready...", "Step: 0 Hz", "FFT bins"};
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(texts[i], bar);
        m_statusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        m_statusPanels[i]->setMinimumWidth(widths[i]);
        bar->addWidget(m_statusPanels[i], i == 2 ? 1 : 0);
    }
}

void MainWindow::buildDialogs() {
    m_colorDialog = new QColorDialog(this);
    m_colorDialog->setObjectName("ColorDialog1");
    m_colorDialog->setOption(QColorDialog::DontUseNativeDialog);
}

namespace {

// How each file dialog looks, by MainWindow::FileDialogKind.
struct FileDialogShape {
    const char* name;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode mode;
    std::array<const char*, 2> filters; // unused ones null
    const char* suffix;                 // null: none
    bool confirmOverwrite;
};

constexpr FileDialogShape kFileDialogShapes[] = {
    {"OpenDialog1",
     QFileDialog::AcceptOpen,
     QFileDialog::ExistingFile,
     {"belvane preset files (*.ini)", nullptr},
     "ini",
     true},
    // "Save preset..." and "Save list to file..." share it.
    {"SaveDialog1",
     QFileDialog::AcceptSave,
     QFileDialog::AnyFile,
     {"belvane preset files (*.ini)", "text files (*.txt)"},
     "ini",
     false},
    // One dialog for both exports: the scan, or the monitor's frequency list.
    {"ExportDialog1",
     QFileDialog::AcceptSave,
     QFileDialog::AnyFile,
     {kCsvFilter, kFrequencyListFilter},
     "csv",
     true},
    {"RecordDialog1",
     QFileDialog::AcceptSave,
     QFileDialog::AnyFile,
     {kCsvFilter, nullptr},
     "csv",
     true},
    {"ReplayDialog1",
     QFileDialog::AcceptOpen,
     QFileDialog::ExistingFile,
     {kCsvFilter, "All files (*)"},
     nullptr,
     true},
};
} // namespace

MainWindow::FileChoice MainWindow::chooseFile(FileDialogKind kind,
                                              const std::function<void(QFileDialog&)>& prepare) {
    static_assert(std::size(kFileDialogShapes) == kFileDialogKinds);
    const auto index = static_cast<std::size_t>(kind);
    const FileDialogShape& shape = kFileDialogShapes[index];
    // Owned here; should the window go while the dialog runs, the dialog
    // goes with it and the guard sees that.
    const QPointer<QFileDialog> dialog = new QFileDialog(this);
    const auto removeDialog = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setObjectName(shape.name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !shape.confirmOverwrite);
    dialog->setAcceptMode(shape.accept);
    dialog->setFileMode(shape.mode);
    QStringList filters;
    for (const char* filter : shape.filters) {
        if (filter != nullptr) {
            filters << filter;
        }
    }
    dialog->setNameFilters(filters);
    if (shape.suffix != nullptr) {
        dialog->setDefaultSuffix(shape.suffix);
    }
    QString& folder = m_dialogFolders[index];
    dialog->setDirectory(folder.isEmpty() ? m_dialogStartFolder : folder);
    if (prepare) {
        prepare(*dialog);
    }
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (dialog.isNull()) {
        return {};
    }
    folder = dialog->directory().absolutePath();
    FileChoice choice{{}, dialog->selectedNameFilter()};
    const QStringList files = dialog->selectedFiles();
    if (accepted && !files.isEmpty()) {
        choice.file = files.first();
        rememberDialogFolder(choice.file);
    }
    return choice;
}

void MainWindow::updateEnabledState() {
    for (const auto& [object, condition] : m_enabledWhen) {
        const bool enabled = (this->*condition)();
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            widget->setEnabled(enabled);
        } else if (auto* action = qobject_cast<QAction*>(object)) {
            action->setEnabled(enabled);
        }
    }
    for (const auto& [widget, condition] : m_visibleWhen) {
        widget->setVisible((this->*condition)());
    }
}

bool MainWindow::hackrfChosen() const {
    return findChild<QAction*>("ReceiverHackRF")->isChecked();
}

bool MainWindow::rtlChosen() const {
    return !hackrfChosen();
}

// With AGC on no gain is passed to rtl_power; a HackRF has gains of its own.
bool MainWindow::gainApplies() const {
    return rtlChosen() && !findChild<QCheckBox*>("TunerAGC")->isChecked();
}

// ------------------------------------------------------ settings <-> controls

namespace {

// The text a control of a text setting shows: a list's or a text field's.
QString shownText(const QObject& control) {
    if (const auto* list = qobject_cast<const QComboBox*>(&control)) {
        return list->currentText();
    }
    return qobject_cast<const QLineEdit*>(&control)->text();
}

// What the control shows as the row's value.
belvane::SettingValue shownValue(const QObject& control, const belvane::SettingRow& row) {
    if (const auto* field = qobject_cast<const QDoubleSpinBox*>(&control)) {
        const auto value = static_cast<std::int64_t>(field->value());
        if (std::holds_alternative<belvane::FrequencyMember>(row.member)) {
            return value;
        }
        return static_cast<std::int32_t>(value);
    }
    if (const auto* text = qobject_cast<const QLineEdit*>(&control)) {
        return text->text().toStdString();
    }
    if (const auto* list = qobject_cast<const QComboBox*>(&control)) {
        if (std::holds_alternative<belvane::TextMember>(row.member)) {
            return list->currentText().toStdString();
        }
        return list->currentIndex();
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        return box->isChecked();
    }
    const bool checked = qobject_cast<const QAction*>(&control)->isChecked();
    // An integer on a radio item (the receiver): 1 for the item, 0 for its partner.
    if (std::holds_alternative<belvane::IntegerMember>(row.member)) {
        return std::int32_t{checked ? 1 : 0};
    }
    return checked;
}

// Shows the value as the user's change would: check boxes and number fields
// run their handlers when the value changes, menu items take the mark
// silently, a list index outside the list selects no entry.
void showValue(QObject& control, const belvane::SettingValue& value) {
    if (auto* field = qobject_cast<QDoubleSpinBox*>(&control)) {
        const auto* hz = std::get_if<std::int64_t>(&value);
        field->setValue(static_cast<double>(hz != nullptr ? *hz : std::get<std::int32_t>(value)));
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(QString::fromStdString(std::get<std::string>(value)));
    } else if (auto* list = qobject_cast<QComboBox*>(&control)) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            list->setEditText(QString::fromStdString(*text));
        } else {
            const int index = std::get<std::int32_t>(value);
            list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        }
    } else if (auto* box = qobject_cast<QCheckBox*>(&control)) {
        box->setChecked(std::get<bool>(value));
    } else if (const auto* choice = std::get_if<std::int32_t>(&value)) {
        // A radio item stands for 1; any other value checks its partner.
        auto* item = qobject_cast<QAction*>(&control);
        QAction* partner = nullptr;
        for (QAction* action : item->actionGroup()->actions()) {
            if (action != item && partner == nullptr) {
                partner = action;
            }
        }
        (*choice == 1 ? item : partner)->setChecked(true);
    } else {
        qobject_cast<QAction*>(&control)->setChecked(std::get<bool>(value));
    }
}

} // namespace

void MainWindow::findSettingControls() {
    for (const belvane::SettingRow& row : belvane::kSettingRows) {
        QObject* control = nullptr;
        if (!row.control.empty()) {
            control = findChild<QObject*>(
                QString::fromUtf8(row.control.data(), static_cast<qsizetype>(row.control.size())));
            if (control == nullptr) {
                qFatal("belvane: setting %s names no control", std::string(row.key).c_str());
            }
        }
        m_settingControls.push_back(control);
    }
}

belvane::ScanSettings MainWindow::currentSettings() const {
    belvane::ScanSettings settings = m_state->values;
    for (std::size_t i = 0; i < m_settingControls.size(); ++i) {
        const QObject* control = m_settingControls[i];
        const belvane::SettingRow& row = belvane::kSettingRows[i];
        if (control == m_chart) {
            belvane::SetSetting(settings, row, m_chartHeight);
        } else if (control != nullptr) {
            belvane::SettingValue value = shownValue(*control, row);
            const auto read = m_readTexts.find(control);
            if (read != m_readTexts.end() && std::holds_alternative<std::string>(value) &&
                shownText(*control) == read->second.first) {
                value = read->second.second;
            }
            belvane::SetSetting(settings, row, value);
        }
    }
    return settings;
}

void MainWindow::LoadSettings(const QString& fileName) {
    applySettings(belvane::LoadSettings(QFile::encodeName(fileName).toStdString()));
}

void MainWindow::applySettings(const belvane::ScanSettings& settings) {
    // In row order, each at once; a value without a control is kept.
    for (std::size_t i = 0; i < m_settingControls.size(); ++i) {
        QObject* control = m_settingControls[i];
        const belvane::SettingRow& row = belvane::kSettingRows[i];
        const belvane::SettingValue value = belvane::GetSetting(settings, row);
        if (control == m_chart) {
            setChartHeight(std::get<std::int32_t>(value));
        } else if (control != nullptr) {
            showValue(*control, value);
            if (const auto* text = std::get_if<std::string>(&value)) {
                m_readTexts[control] = {shownText(*control), *text};
            }
        } else {
            belvane::SetSetting(m_state->values, row, value);
        }
    }
    m_state->arrays.ResetMaxPending = true;
    TunerAGCClick();
}

void MainWindow::SaveSettings(const QString& fileName) {
    belvane::SaveSettings(QFile::encodeName(fileName).toStdString(), currentSettings());
}
