#pragma once

#include <QColorDialog>
#include <QFileDialog>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <belvane/core.h>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QToolButton;
class NumberField;
class PaintBox;
class SplitterBar;
class LevelChart;
class TForm2;

// The main window: control panel, spectrum chart, waterfall and status bar,
// and the sweep loop that runs rtl_power once per sweep and feeds the
// displays. All state of a program run lives here.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // programFolder holds rtl_power, scan.csv and the saved pictures (it ends
    // with '/', one is added when missing). settingsFile is read here and
    // written on close; empty means programFolder + "belvane.ini".
    explicit TForm1(QString programFolder, QString settingsFile = {});
    ~TForm1() override;

    // --- state -----------------------------------------------------------
    bool ScanRunning = false;
    std::uint64_t SweepCount = 0;
    QString ProgramFolder;
    QString SettingsFile;
    belvane::SweepArrays Arrays; // Levels, MaxLevels, BinFrequencies, PeakFlags
    bool& ResetMaxPending = Arrays.ResetMaxPending;
    belvane::MonitorList MonitorList;
    belvane::WaterfallImage WaterfallImage;
    bool ChartMouseInside = false;
    QPoint ChartCursor;
    bool WaterfallMouseInside = false;
    QPoint WaterfallCursor;

    // --- components ------------------------------------------------------
    QWidget* Panel1 = nullptr;
    QPushButton* StartStop = nullptr;
    QToolButton* OptionsButton = nullptr;
    NumberField* FromMHZ = nullptr;
    NumberField* TillMHZ = nullptr;
    QComboBox* StepSize = nullptr;
    QCheckBox* TunerAGC = nullptr;
    QComboBox* Gain = nullptr;
    NumberField* PPM = nullptr;
    NumberField* ChooseDongle = nullptr;
    QCheckBox* AutoAxis = nullptr;
    QCheckBox* DrawMaxPower = nullptr;
    QToolButton* SavePicturesToFiles = nullptr;
    LevelChart* Chart1 = nullptr;
    SplitterBar* Splitter1 = nullptr;
    PaintBox* WaterFall = nullptr;
    QLabel* StatusPanels[3] = {};

    QMenu* PopupMenu1 = nullptr;
    QAction* Loadpreset1 = nullptr;
    QAction* Savepreset1 = nullptr;
    QMenu* Radio2 = nullptr;
    QMenu* Cropfactor1 = nullptr;
    QAction* Crop[belvane::kCropCount] = {}; // Crop0 .. Crop100
    QAction* DirectSampling = nullptr;
    QAction* Enablepeakhold = nullptr;
    QMenu* Colors1 = nullptr;
    QAction* Spectrumgraphcolor1 = nullptr;
    QAction* Spectrummaxcolor1 = nullptr;
    QAction* Waterfallcolor1 = nullptr;
    QMenu* Radio1 = nullptr;
    QAction* LeftAxis = nullptr;
    QAction* BottomAxis = nullptr;
    QAction* LimitWaterFall = nullptr;
    QAction* DrawTimeMarker = nullptr;
    QAction* MarkPeaks = nullptr;
    QAction* Showfreqmonitor1 = nullptr;

    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QColorDialog* ColorDialog1 = nullptr;
    // The file name SaveDialog1 offers: the one chosen last, by "Save
    // preset..." or by "Save list to file..." (which clears it first).
    QString SaveDialog1FileName;

    TForm2* Form2() const { return m_form2.get(); }
    // Height of Chart1 as laid out (also while it exceeds the window).
    int ChartHeight() const { return m_chartHeight; }
    void SetChartHeight(int height);

    // --- handlers and operations -----------------------------------------
    void ShowStatus(const QString& panel0, const QString& panel1 = {}, const QString& panel2 = {});
    void StartStopClick();
    void SweepLoop();
    void ResetMaxPowerLevel();
    // Returns true when the typed character is let through.
    bool PressResetMaxPowerLevel(QChar key);
    void FormCreate();
    void FormClose();
    void FormResize();
    void OptionsButtonClick();
    void SavePicturesToFilesClick();

    belvane::ScanSettings CurrentSettings() const;
    void LoadSettings(const QString& fileName);
    void SaveSettings(const QString& fileName);
    void Loadpreset1Click();
    void Savepreset1Click();
    void InvertMenuitem(QAction* Sender);
    void TunerAGCClick();

    void FindPeaks();
    void ShowMonitorList();
    void Showfreqmonitor1Click();

    void FillSeries();
    void ApplyChartSettings();
    void AutoAxisClick();
    void Chart1MouseEnter();
    void Chart1MouseLeave();
    void Chart1MouseMove(int X, int Y);
    void DrawChartCursor();
    void Spectrumgraphcolor1Click();
    void Spectrummaxcolor1Click();
    void Waterfallcolor1Click();

    void AddWaterfallRow();
    void PaintWaterfall();
    void DrawWaterfallCursor();
    void WaterFallPaint(QPainter& painter);
    void WaterFallMouseEnter();
    void WaterFallMouseLeave();
    void WaterFallMouseMove(int X, int Y);
    void Splitter1Moved();

    // The image that shows WaterfallImage's pixels without copying them.
    QImage WaterfallView();

signals:
    // Emitted at the end of every sweep, after "Ready..." and before pending
    // events are handled.
    void SweepDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The mouse handlers of the chart and the waterfall, the key filter of
    // the scan controls and the client area's layout; true drops the event.
    bool filterEvent(QObject* watched, QEvent* event);
    void buildPanel();
    void buildMenu();
    void layoutPanel();
    void arrangeClient();
    void setCropChecked(int index, bool checked);
    void findSettingControls();
    belvane::SettingValue shownSetting(const QObject& control,
                                       const belvane::SettingRow& row) const;
    void showSetting(QObject& control, const belvane::SettingValue& value);
    bool chooseColour(std::int32_t& target);
    void sizeWaterfallImage();

    std::unique_ptr<TForm2> m_form2;
    // The settings without a control (colours, the dB range) live here; the
    // others are read from their controls.
    belvane::ScanSettings m_values;
    // Per row of kSettingRows: the control it belongs to, or null.
    std::vector<QObject*> m_settingControls;
    belvane::LevelTexts m_levelTexts;
    int m_chartHeight = 242;
    bool m_loopActive = false;
    QColor m_lastDialogColour = Qt::black;
};
