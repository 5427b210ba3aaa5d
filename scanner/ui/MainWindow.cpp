#include "MainWindow.h"

#include "ChartDisplay.h"
#include "FrequencyMonitorWindow.h"
#include "HandlerBoundary.h"
#include "LevelChart.h"
#include "MainWindowState.h"
#include "PictureExport.h"
#include "WaterfallDisplay.h"
#include "Widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <belvane/arguments.h>
#include <belvane/color.h>
#include <belvane/hackrf_sweep.h>
#include <belvane/locations.h>
#include <belvane/picture_names.h>
#include <belvane/process.h>
#include <belvane/scan_file.h>
#include <belvane/sweep_check.h>

namespace {

constexpr int kPanelHeight = 41;
constexpr int kSplitterHeight = 3;
constexpr int kClientWidth = 764;
constexpr int kClientHeight = 419;
// Room to the right of the panel's last control in the design (764 - 758).
constexpr int kPanelRightMargin = 6;
// Every 20th sweep since program start writes the time into the waterfall.
constexpr std::uint64_t kTimeMarkerEvery = 20;

belvane::Locations PortableAt(const QString& programFolder, const QString& settingsFile) {
    belvane::Locations locations =
        belvane::PortableLocations(programFolder.toStdString(), "belvane.ini");
    if (!settingsFile.isEmpty()) {
        locations.settingsFile = settingsFile.toStdString();
    }
    return locations;
}

QString str(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

MainWindow::MainWindow(const QString& programFolder, const QString& settingsFile)
    : MainWindow(PortableAt(programFolder, settingsFile)) {}

MainWindow::MainWindow(const belvane::Locations& locations)
    : m_finishGrace(belvane::StopGrace().finish), m_terminateGrace(belvane::StopGrace().terminate),
      m_state(std::make_unique<State>()) {
    m_state->locations = locations;

    setObjectName("Form1");
    setWindowTitle("belvane");
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);

    setCentralWidget(new QWidget(this));
    centralWidget()->installEventFilter(this);
    buildPanel();
    buildMenu();
    buildDisplays();
    buildStatusBar();
    buildDialogs();

    // The design width, or wider when the font at hand pushed the panel's
    // last control past it, so that every control can be reached at start.
    int panelRight = 0;
    for (const QWidget* control :
         m_panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        panelRight = std::max(panelRight, control->geometry().right() + 1);
    }
    resize(std::max(kClientWidth, panelRight + kPanelRightMargin), kClientHeight);
    layout()->activate(); // the paint box has its size before the settings are applied
    findSettingControls();
    arrangeClient();
    FormCreate();

    m_state->replayTimer.setSingleShot(true);
    // "As recorded" waits the recorded time between sweeps; a coarse timer
    // may end up to 5 % early.
    m_state->replayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_state->replayTimer, &QTimer::timeout, this, Guarded([this] { ReplayNextSweep(); }));

    m_monitor = std::make_unique<FrequencyMonitorWindow>(font);
    connect(m_monitor.get(), &FrequencyMonitorWindow::listCleared, this,
            Guarded([this] { ClearMonitorList(); }));
    connect(m_monitor.get(), &FrequencyMonitorWindow::saveListRequested, this,
            Guarded([this] { SaveMonitorList(); }));
}

MainWindow::~MainWindow() = default;

// The chart, the splitter below it and the waterfall, with their glue.
void MainWindow::buildDisplays() {
    m_chart = new LevelChart(centralWidget());
    m_chart->setObjectName("Chart1");
    m_spectrum = std::make_unique<ChartDisplay>(*m_chart);

    auto* splitter = new SplitterBar(centralWidget());
    splitter->setObjectName("Splitter1");
    splitter->onDrag = Guarded([this](int dy) { setChartHeight(m_chartHeight + dy); });
    splitter->onMoved = Guarded([this] { Splitter1Moved(); });
    m_splitter = splitter;

    m_waterfallBox = new PaintBox(centralWidget());
    m_waterfallBox->setObjectName("WaterFall");
    m_waterfall =
        std::make_unique<WaterfallDisplay>(*m_waterfallBox, [this] { return currentSettings(); });
}

bool MainWindow::resetMaxPending() const {
    return m_state->arrays.ResetMaxPending;
}

const belvane::SweepArrays& MainWindow::arrays() const {
    return m_state->arrays;
}

const belvane::MonitorList& MainWindow::monitorList() const {
    return m_state->monitorList;
}

const belvane::Locations& MainWindow::locations() const {
    return m_state->locations;
}

// ---------------------------------------------------------- life cycle

void MainWindow::FormCreate() {
    const belvane::Locations& at = m_state->locations;
    // A settings file that is no settings file (a FIFO, a device, one of many
    // megabytes) is reported, and the window starts with the defaults.
    if (!RunHandler([&] { LoadSettings(str(at.settingsFile)); })) {
        applySettings(belvane::ScanSettings());
    }
    m_waterfall->sizeImage();
    if (at.mode == belvane::RunMode::Installed) {
        m_state->lastFolder = belvane::LoadLastFolder(at.settingsFile);
    }
    m_dialogStartFolder = str(belvane::DialogStartFolder(at, m_state->lastFolder));
}

// Closing saves the settings first (on failure the user may close without
// saving, or stay with the loop still running); then a running sweep loop
// stops rtl_power as STOP does, the window staying responsive meanwhile, and
// the window closes once the loop has returned.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunHandler([&] {
        if (!m_closeAfterLoop) {
            if (!FormClose()) {
                return;
            }
            m_scanRunning = false;
            endReplay();
        }
        if (m_loopActive) {
            m_closeAfterLoop = true;
            return;
        }
        m_closeAfterLoop = false;
        event->accept();
        if (m_monitor) {
            m_monitor->hide();
        }
    });
}

bool MainWindow::FormClose() {
    const belvane::Locations& at = m_state->locations;
    try {
        if (at.mode == belvane::RunMode::Installed) {
            // The settings folder is made on the first close, private as the
            // XDG rules ask.
            belvane::MakeFolders(at.settingsFile.substr(0, at.settingsFile.rfind('/')), 0700);
        }
        SaveSettings(str(at.settingsFile));
        if (at.mode == belvane::RunMode::Installed && !m_state->lastFolder.empty()) {
            belvane::SaveLastFolder(at.settingsFile, m_state->lastFolder);
        }
        return true;
    } catch (const std::exception& error) {
        QMessageBox question(QMessageBox::Critical, QApplication::applicationName(),
                             QString::fromUtf8(error.what()), QMessageBox::NoButton, this);
        QPushButton* withoutSaving =
            question.addButton("Close without saving", QMessageBox::DestructiveRole);
        QPushButton* stay = question.addButton(QMessageBox::Cancel);
        question.setDefaultButton(stay);
        question.setEscapeButton(stay);
        question.exec();
        return question.clickedButton() == withoutSaving;
    }
}

belvane::ToolSite MainWindow::sweepSite() {
    const belvane::Locations& at = m_state->locations;
    if (at.workFolderParent.empty()) {
        return belvane::ToolSite(at.programFolder);
    }
    if (!m_state->workFolder) {
        m_state->workFolder = std::make_unique<belvane::PrivateFolder>(at.workFolderParent);
    }
    return belvane::ToolSite(at.toolFolder, m_state->workFolder->path());
}

void MainWindow::rememberDialogFolder(const QString& file) {
    m_state->lastFolder = QFileInfo(file).absolutePath().toStdString();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    RunHandler([this] {
        arrangeClient();
        FormResize();
    });
}

void MainWindow::FormResize() {
    const int outer = frameGeometry().height();
    if (outer <= m_chartHeight + 100 && outer > 160) {
        setChartHeight(outer - 150);
    }
}

void MainWindow::arrangeClient() {
    const int w = centralWidget()->width();
    const int h = centralWidget()->height();
    m_panel->setGeometry(0, 0, w, kPanelHeight);
    m_chart->setGeometry(0, kPanelHeight, w, m_chartHeight);
    const int splitterTop = kPanelHeight + m_chartHeight;
    m_splitter->setGeometry(0, splitterTop, w, kSplitterHeight);
    const int waterfallTop = splitterTop + kSplitterHeight;
    m_waterfallBox->setGeometry(0, waterfallTop, w, std::max(0, h - waterfallTop));
}

void MainWindow::setChartHeight(int height) {
    const QScreen* shownOn = screen();
    const int most = shownOn != nullptr ? shownOn->availableGeometry().height() : kClientHeight;
    m_chartHeight = std::clamp(height, 0, std::max(0, most));
    arrangeClient();
}

void MainWindow::Splitter1Moved() {
    m_waterfall->DrawWaterfallCursor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    bool drop = false;
    RunHandler([&] {
        if (watched == centralWidget() && event->type() == QEvent::Resize) {
            arrangeClient();
        } else if (event->type() == QEvent::KeyPress) {
            drop = filterKey(watched, event);
        }
    });
    return drop || QMainWindow::eventFilter(watched, event);
}

// The key filter of the scan controls; true drops the key.
bool MainWindow::filterKey(QObject*, QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Tab moves the focus and types nothing into the field.
    if (text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
        key->key() == Qt::Key_Delete) {
        return false;
    }
    return !PressResetMaxPowerLevel(text.at(0));
}

// ---------------------------------------------------------- sweep cycle

void MainWindow::ShowStatus(const QString& panel0, const QString& panel1, const QString& panel2) {
    const QString* texts[3] = {&panel0, &panel1, &panel2};
    for (int i = 0; i < 3; ++i) {
        if (!texts[i]->isEmpty()) {
            m_statusPanels[i]->setText(*texts[i]);
        }
    }
}

void MainWindow::StartStopClick() {
    // While a replay runs the button pauses and resumes it.
    if (m_state->replay) {
        pauseReplay(!m_state->replay->paused);
        return;
    }
    m_scanRunning = !m_scanRunning;
    if (!m_scanRunning) {
        m_startStop->setText("START");
        return;
    }
    m_state->arrays.ResetMaxPending = true;
    m_startStop->setText("STOP");
    // A start while a stopping loop still ends its sweep is held: that loop
    // sees ScanRunning again at its next test and carries on, so there is
    // never more than one rtl_power at a time.
    if (m_loopActive) {
        return;
    }
    m_loopActive = true;
    struct LoopGuard {
        MainWindow& window;
        ~LoopGuard() {
            window.m_loopActive = false;
            // A close that waited for the loop goes on, also after an error.
            if (window.m_closeAfterLoop) {
                QTimer::singleShot(0, &window, [w = &window] { w->close(); });
            }
        }
    } guard{*this};
    SweepLoop();
}

void MainWindow::SweepLoop() {
    const belvane::ToolSite site = sweepSite();
    belvane::RunControl control;
    control.pump = [] { QCoreApplication::processEvents(); };
    // STOP and closing clear ScanRunning; rtl_power then gets the grace
    // periods, and the window stays responsive while it ends.
    control.stopRequested = [this] { return !m_scanRunning; };
    control.grace = {m_finishGrace, m_terminateGrace};
    while (m_scanRunning) {
        ++m_sweepCount;
        const belvane::ScanSettings before = currentSettings();
        ShowStatus(QString("Scanning %1-%2 Hz").arg(before.FromMHZ).arg(before.TillMHZ));
        // Texts the tool would not understand stop the loop before it
        // starts (hackrf_sweep would refuse them only after its usage text).
        const bool hackrf = belvane::UsesHackRF(before);
        const belvane::SweepRequest request =
            hackrf ? belvane::CheckHackrfSettings(before) : belvane::CheckScanSettings(before);
        const belvane::RunEnd end =
            hackrf
                ? belvane::RunHackrfSweep(site, belvane::BuildHackrfArguments(before).argv, control)
                : belvane::RunRtlPower(site, belvane::BuildArguments(before).argv, control);
        if (end != belvane::RunEnd::Finished) {
            // Stopped before its sweep was done: nothing of it is shown. A
            // start clicked meanwhile carries on with a new sweep.
            ShowStatus("Ready...");
            continue;
        }

        // What the user changed while the tool ran counts from here on.
        const belvane::ScanSettings settings = currentSettings();
        ShowSweep(hackrf
                      ? belvane::ReadHackrfSweep(m_state->levelTexts, site.workFolder, request,
                                                 before.HackRFSweeps)
                      : belvane::ReadRtlPowerSweep(m_state->levelTexts, site.workFolder, request),
                  settings);
        if (m_state->recording) {
            recordSweep(site.workFolder + "scan.csv");
        }

        ShowStatus("Ready...");
        emit SweepDone();
        QCoreApplication::processEvents();
    }
}

void MainWindow::ShowSweep(int highIndex, const belvane::ScanSettings& settings) {
    belvane::SweepArrays& arrays = m_state->arrays;
    belvane::SizeArrays(arrays, highIndex);
    belvane::ParseLevels(m_state->levelTexts, highIndex, arrays);
    AddWaterfallRow(settings);
    FindPeaks(settings);
    m_spectrum->FillSeries(arrays, settings.LevelColor, settings.MaxColor);
    m_spectrum->ApplyChartSettings(settings);
    ShowMonitorList();
    m_spectrum->DrawChartCursor();
    m_waterfall->DrawWaterfallCursor();
}

void MainWindow::ShowScanText(std::string_view text, std::int32_t fromHz, std::int32_t tillHz) {
    belvane::ScanSettings settings = currentSettings();
    settings.FromMHZ = fromHz;
    settings.TillMHZ = tillHz;
    ++m_sweepCount;
    ShowStatus(QString("Scanning %1-%2 Hz").arg(fromHz).arg(tillHz));
    ShowSweep(m_state->levelTexts.assignFromScanText(text), settings);
    ShowStatus("Ready...");
}

void MainWindow::ResetMaxPowerLevel() {
    m_state->arrays.ResetMaxPending = true;
}

bool MainWindow::PressResetMaxPowerLevel(QChar key) {
    const char16_t c = key.unicode();
    const bool allowed =
        c == 8 || (c >= '0' && c <= '9') || c == 'K' || c == 'M' || c == 'k' || c == 'm';
    m_state->arrays.ResetMaxPending = true;
    return allowed;
}

void MainWindow::AddWaterfallRow(const belvane::ScanSettings& settings) {
    const belvane::SweepArrays& arrays = m_state->arrays;
    const std::size_t bins =
        arrays.HighIndex < 0 ? 0 : static_cast<std::size_t>(arrays.HighIndex) + 1;
    const std::span<const double> levels(arrays.Levels.data(), bins);
    m_waterfall->AddWaterfallRow(levels, settings.WFColor,
                                 settings.DrawTimeMarker && m_sweepCount % kTimeMarkerEvery == 0);
}

void MainWindow::FindPeaks(const belvane::ScanSettings& settings) {
    const belvane::PeakStatus status =
        belvane::FindPeaks(m_state->arrays, settings.FromMHZ, settings.TillMHZ, settings.StepSize,
                           m_state->monitorList);
    ShowStatus({}, QString::fromStdString(status.step), QString::fromStdString(status.bins));
}

void MainWindow::ShowMonitorList() {
    m_state->monitorList.enforceCapacity();
    if (m_monitor->isVisible()) {
        m_monitor->ShowEntries(m_state->monitorList.numericOrder());
    }
}

// ---------------------------------------------------- panel and menu

void MainWindow::OptionsButtonClick() {
    m_popupMenu->popup(QCursor::pos());
}

void MainWindow::SavePicturesToFilesClick() {
    const belvane::ScanSettings settings = currentSettings();
    const std::string base = belvane::PictureBaseName(
        settings.FromMHZ, settings.TillMHZ, belvane::LocalLongTime(), belvane::LocalShortDate());
    const belvane::Locations& at = m_state->locations;
    const std::string& folder = at.folderFor(belvane::UserFile::Picture);
    if (at.mode == belvane::RunMode::Installed) {
        belvane::MakeFolders(folder, 0777);
    }
    SavePictures(*m_chart, m_waterfall->view(), str(folder), QString::fromLocal8Bit(base));
    // Installed, the pictures go to a folder the user did not choose: say which.
    if (at.mode == belvane::RunMode::Installed) {
        ShowStatus("Spectrum and waterfall saved in " + str(folder.substr(0, folder.size() - 1)));
    } else {
        ShowStatus("Spectrum and waterfall saved");
    }
}

void MainWindow::TunerAGCClick() {
    updateEnabledState();
}

// The other receiver's sweeps have other bins: the held maximums start
// again, and the next sweep sizes the arrays anew.
// A recording holds rtl_power's sweeps, which a replay reads back by their
// times and 32-bit frequencies; a HackRF's sweeps are neither, so choosing
// the HackRF ends a recording and keeps "Record sweeps..." disabled.
void MainWindow::ReceiverClick() {
    ResetMaxPowerLevel();
    if (hackrfChosen() && recording()) {
        stopRecording();
        ShowStatus("Recording stopped: recordings hold rtl_power's sweeps");
    }
    updateEnabledState();
}

void MainWindow::AutoAxisClick() {
    m_spectrum->ApplyChartSettings(currentSettings());
    m_chart->repaintChart();
}

void MainWindow::Loadpreset1Click() {
    const QString file = chooseFile(FileDialogKind::Open).file;
    if (!file.isEmpty()) {
        LoadSettings(file);
    }
}

void MainWindow::Savepreset1Click() {
    // A new dialog's name box is empty; it offers the name chosen last.
    const QString file = chooseFile(FileDialogKind::Save, [this](QFileDialog& dialog) {
                             if (!m_saveDialogFileName.isEmpty()) {
                                 dialog.selectFile(m_saveDialogFileName);
                             }
                         }).file;
    if (file.isEmpty()) {
        return;
    }
    m_saveDialogFileName = file;
    SaveSettings(m_saveDialogFileName);
}

// The colour dialog starts with the colour chosen in it last, not with the
// setting; a new colour shows from the next sweep on.
bool MainWindow::chooseColour(std::int32_t& target) {
    m_colorDialog->setCurrentColor(m_lastDialogColour);
    if (m_colorDialog->exec() != QDialog::Accepted) {
        return false;
    }
    m_lastDialogColour = m_colorDialog->selectedColor();
    target = belvane::RgbToColor({static_cast<std::uint8_t>(m_lastDialogColour.red()),
                                  static_cast<std::uint8_t>(m_lastDialogColour.green()),
                                  static_cast<std::uint8_t>(m_lastDialogColour.blue())});
    return true;
}

void MainWindow::Spectrumgraphcolor1Click() {
    chooseColour(m_state->values.LevelColor);
}

void MainWindow::Spectrummaxcolor1Click() {
    chooseColour(m_state->values.MaxColor);
}

void MainWindow::Waterfallcolor1Click() {
    chooseColour(m_state->values.WFColor);
}

void MainWindow::Showfreqmonitor1Click() {
    m_monitor->setVisible(!m_monitor->isVisible());
}

void MainWindow::ClearMonitorList() {
    m_state->monitorList.clear();
}

// "Save list to file..." shares SaveDialog1 (its folder and the name it
// offers) with "Save preset...": it empties the offered name and offers
// the text-file filter.
void MainWindow::SaveMonitorList() {
    m_saveDialogFileName.clear();
    const QString file = chooseFile(FileDialogKind::Save, [](QFileDialog& dialog) {
                             dialog.selectNameFilter(dialog.nameFilters().at(1));
                             // A name typed without extension gets the one of
                             // the text-file filter.
                             dialog.setDefaultSuffix("txt");
                         }).file;
    if (!file.isEmpty()) {
        m_saveDialogFileName = file;
        m_state->monitorList.saveToFile(QFile::encodeName(file).toStdString());
    }
}
