#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FrequencyMonitorWindow;
struct ControlShape;
class LevelChart;
class PaintBox;
class QColorDialog;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class ChartDisplay;
class WaterfallDisplay;

namespace belvane {
struct Locations;
class MonitorList;
struct ScanSettings;
struct SweepArrays;
struct ToolSite;
} // namespace belvane

// The main window: control panel, spectrum chart, waterfall and status bar,
// and the sweep loop that runs the chosen receiver's tool (rtl_power or
// hackrf_sweep) once per sweep and feeds the displays. All state of a program
// run lives here. Controls carry the design's names as object names; the
// handlers keep the design's names.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The places of the settings, rtl_power, its scan file, the pictures and
    // the file dialogs for this run (portable or installed mode).
    explicit MainWindow(const belvane::Locations& locations);
    // Portable mode in programFolder: it holds rtl_power, scan.csv and the
    // saved pictures (it ends with '/', one is added when missing).
    // settingsFile is read here and written on close; empty means
    // programFolder + "belvane.ini".
    explicit MainWindow(const QString& programFolder, const QString& settingsFile = {});
    ~MainWindow() override;

    const belvane::Locations& locations() const;

    // What the window holds, read-only: ScanRunning, SweepCount,
    // ResetMaxPending, the sweep's arrays and the monitor list.
    bool scanRunning() const { return m_scanRunning; }
    std::uint64_t sweepCount() const { return m_sweepCount; }
    bool resetMaxPending() const;
    const belvane::SweepArrays& arrays() const;
    const belvane::MonitorList& monitorList() const;
    // Height of Chart1 as laid out (also while it exceeds the window).
    int chartHeight() const { return m_chartHeight; }

    // The values of every setting as the controls show them.
    belvane::ScanSettings currentSettings() const;
    // Reads a settings file or preset and applies it (also the program's own
    // settings at start); SaveSettings writes the current settings.
    void LoadSettings(const QString& fileName);
    void SaveSettings(const QString& fileName);

    // Plays the recording (rtl_power's CSV) through the same steps as live
    // sweeps, without starting rtl_power; a replay or a scan in progress
    // ends first. Raises when the file cannot be read or holds no sweeps.
    void StartReplay(const QString& file);
    bool replaying() const;
    bool replayPaused() const;
    bool recording() const;

    // One sweep of scan text (the bytes of a scan.csv) through the steps
    // that follow rtl_power in a live sweep, over the given range, with the
    // live sweep's two status texts: the sweep cycle's own cost without a
    // process, for benchmarks.
    void ShowScanText(std::string_view text, std::int32_t fromHz, std::int32_t tillHz);

    // How long rtl_power may take to end when STOP or closing the window
    // stops a sweep: the grace period for its sweep, then SIGTERM, then
    // SIGKILL after the second period (2 s each; tests take shorter ones).
    void setStopGrace(std::chrono::milliseconds finish, std::chrono::milliseconds terminate) {
        m_finishGrace = finish;
        m_terminateGrace = terminate;
    }

    // The chart and waterfall glue, the monitor window.
    ChartDisplay& spectrum() { return *m_spectrum; }
    WaterfallDisplay& waterfall() { return *m_waterfall; }
    FrequencyMonitorWindow& frequencyMonitor() { return *m_monitor; }

signals:
    // Emitted at the end of every sweep, after "Ready..." and before pending
    // events are handled.
    void SweepDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State;
    struct PanelRow;
    struct MenuRow;
    // The panel's controls and the options menu (MainWindowControls.cpp).
    static const PanelRow kPanelRows[];
    static const MenuRow kMenuRows[];

    // --- building (MainWindowControls.cpp) -------------------------------
    void buildPanel();
    void placeControls(const std::vector<QWidget*>& controls,
                       const std::vector<ControlShape>& shapes);
    void buildMenu();
    void buildDisplays();
    void buildStatusBar();
    void buildDialogs();

    // --- file dialogs (MainWindowControls.cpp) ---------------------------
    // Each file dialog is made for one use and goes when it closes: a
    // hidden dialog's folder view would go on watching its folder, and in
    // portable mode that is the program folder, where every sweep deletes
    // and writes scan.csv (each sweep would cost the window a re-read of
    // that folder's file types). What a kept dialog would remember between
    // uses in a session, its folder and (export) the filter chosen, is kept
    // here instead.
    enum class FileDialogKind { Open, Save, Export, Record, Replay };
    static constexpr std::size_t kFileDialogKinds = 5;
    struct FileChoice {
        QString file;   // empty when the dialog was cancelled
        QString filter; // the name filter chosen, also when cancelled
    };
    // Runs the dialog of `kind` (object name OpenDialog1, SaveDialog1, ...),
    // which `prepare` may set up first. A chosen file's folder is remembered
    // (rememberDialogFolder).
    FileChoice chooseFile(FileDialogKind kind,
                          const std::function<void(QFileDialog&)>& prepare = {});
    void findSettingControls();
    // Enables each control and menu item by its condition.
    void updateEnabledState();
    bool gainApplies() const;
    // Which receiver the Receiver menu has chosen.
    bool rtlChosen() const;
    bool hackrfChosen() const;

    // --- life cycle and layout -------------------------------------------
    void FormCreate();
    // Saves the settings for closing; when that fails, asks whether to close
    // without saving. Returns whether the window may close.
    bool FormClose();
    void FormResize();
    // Where rtl_power is looked for and where it writes scan.csv; in
    // installed mode the private working folder is made at the first sweep.
    belvane::ToolSite sweepSite();
    // A file chosen in a preset or list dialog: its folder is where the
    // dialogs start next time (kept in the settings file in installed mode).
    void rememberDialogFolder(const QString& file);
    void arrangeClient();
    // Clamps the height to what the screen can show (a hand-edited SplitterY
    // of two thousand million would overflow the layout's arithmetic).
    void setChartHeight(int height);
    // Applies settings to the controls and values, in row order.
    void applySettings(const belvane::ScanSettings& settings);
    bool filterKey(QObject* watched, QEvent* event);

    // --- sweep cycle -----------------------------------------------------
    void ShowStatus(const QString& panel0, const QString& panel1 = {}, const QString& panel2 = {});
    void StartStopClick();
    void SweepLoop();
    void ResetMaxPowerLevel();
    // Returns true when the typed character is let through.
    bool PressResetMaxPowerLevel(QChar key);
    // The steps after the scan file's levels are in the level texts, the
    // same for live and replayed sweeps.
    void ShowSweep(int highIndex, const belvane::ScanSettings& settings);
    void AddWaterfallRow(const belvane::ScanSettings& settings);
    void FindPeaks(const belvane::ScanSettings& settings);
    void ShowMonitorList();

    // --- handlers of the panel and the menu ------------------------------
    void OptionsButtonClick();
    void SavePicturesToFilesClick();
    void Loadpreset1Click();
    void Savepreset1Click();
    void TunerAGCClick();
    void ReceiverClick();
    void AutoAxisClick();
    void Spectrumgraphcolor1Click();
    void Spectrummaxcolor1Click();
    void Waterfallcolor1Click();
    bool chooseColour(std::int32_t& target);
    void Showfreqmonitor1Click();
    void Splitter1Moved();
    // The monitor window's "Clear list" and "Save list to file...".
    void ClearMonitorList();
    void SaveMonitorList();

    // --- export, recording and replay (MainWindowRecording.cpp) ----------
    struct Replay;
    void ExportLevelsClick();
    void ExportMaximumsClick();
    void exportScan(bool maximums);
    bool levelsExist() const;
    bool maximumsExist() const;
    void RecordSweepsClick();
    void recordSweep(const std::string& scanFile);
    void stopRecording();
    void ReplayRecordingClick();
    void ReplaySpeedClick();
    void ReplayNextSweep();
    void scheduleNextSweep();
    void pauseReplay(bool paused);
    void endReplay();

    // --- state -----------------------------------------------------------
    bool m_scanRunning = false;     // ScanRunning
    std::uint64_t m_sweepCount = 0; // SweepCount
    bool m_loopActive = false;      // a SweepLoop is on the stack
    // A close was asked for while the loop ran: the settings are saved, the
    // loop is ending rtl_power, and the window closes once it has returned.
    bool m_closeAfterLoop = false;
    std::chrono::milliseconds m_finishGrace; // belvane::StopGrace's by default
    std::chrono::milliseconds m_terminateGrace;
    // arrays, monitor list, values without a control, the places of files
    std::unique_ptr<State> m_state;
    int m_chartHeight = 242;
    QColor m_lastDialogColour = Qt::black;
    // The file name SaveDialog1 offers: the one chosen last, by "Save
    // preset..." or by "Save list to file..." (which clears it first).
    QString m_saveDialogFileName;
    // Where a file dialog starts at its first use in this run, and per kind
    // the folder it showed when it last closed.
    QString m_dialogStartFolder;
    std::array<QString, kFileDialogKinds> m_dialogFolders;
    // The export dialog's filter chosen last (scan or frequency list).
    QString m_exportFilter;
    // Per row of kSettingRows: the control it belongs to, or null.
    std::vector<QObject*> m_settingControls;
    // Text settings as read, by control: the bytes of the file and the text
    // they showed as. While a control still shows that text, the bytes are
    // what is saved, so a value that is no UTF-8 is written back unchanged.
    std::map<const QObject*, std::pair<QString, std::string>> m_readTexts;
    // The controls and menu items whose enabled state follows a condition.
    std::vector<std::pair<QObject*, bool (MainWindow::*)() const>> m_enabledWhen;
    // The controls shown only while a condition holds.
    std::vector<std::pair<QWidget*, bool (MainWindow::*)() const>> m_visibleWhen;

    // --- parts -----------------------------------------------------------
    QWidget* m_panel = nullptr;
    QPushButton* m_startStop = nullptr;
    LevelChart* m_chart = nullptr;
    QWidget* m_splitter = nullptr;
    PaintBox* m_waterfallBox = nullptr;
    QLabel* m_statusPanels[3] = {};
    QMenu* m_popupMenu = nullptr;
    QColorDialog* m_colorDialog = nullptr;
    std::unique_ptr<ChartDisplay> m_spectrum;
    std::unique_ptr<WaterfallDisplay> m_waterfall;
    std::unique_ptr<FrequencyMonitorWindow> m_monitor;
};
