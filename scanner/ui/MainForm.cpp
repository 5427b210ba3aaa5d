/*
 * Builds the scanner's main window and runs its sweeps. The constructor creates the controls in
 * code, links them by object name to the rows of the settings table, and only then loads the
 * settings into them. The start button enters SweepLoop, which runs rtl_power, parses the result
 * into Arrays and feeds waterfall, peak list and chart from there. Events are processed in
 * between, so other handlers can run while a sweep is under way. Chart and waterfall each draw a
 * mouse cursor from state kept by their enter, leave and move handlers.
 */
#include "MainForm.h"

#include "FreqMonitor.h"
#include "HandlerBoundary.h"
#include "LevelChart.h"
#include "Widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <ctime>
#include <span>

namespace {

constexpr int kPanelHeight = 41;
constexpr int kSplitterHeight = 3;
constexpr int kClientWidth = 764;
constexpr int kClientHeight = 419;
// Room to the right of the panel's last control in the design (764 - 758).
constexpr int kPanelRightMargin = 6;

// Settings keep colours with red in the lowest byte.
QColor toQColor(std::int32_t encoded) {
    // The unsigned type makes the shifts bring in zeros whatever the sign, and the top byte is
    // ignored. 33023, which is 0x0080FF, gives red 255, green 128 and blue 0.
    const auto c = static_cast<std::uint32_t>(encoded);
    return QColor(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu),
                  static_cast<int>((c >> 16) & 0xFFu));
}

// The inverse of toQColor: red 255, green 128, blue 0 becomes 255 + 128 * 256 = 33023. Alpha is
// dropped and the top byte stays 0.
std::int32_t fromQColor(const QColor& colour) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(colour.red()) |
                                     (static_cast<std::uint32_t>(colour.green()) << 8) |
                                     (static_cast<std::uint32_t>(colour.blue()) << 16));
}

// The current local time in the C library's locale long time format ("%X"),
// or the date in its short date format ("%x").
QString localTimeText(bool date) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
// The short date is the locale's own choice, two-digit year included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
    const std::size_t n = date ? std::strftime(buffer, sizeof buffer, "%x", &local)
                               : std::strftime(buffer, sizeof buffer, "%X", &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the text does not fit, and the result is then empty instead of
    // showing undefined buffer contents. The bytes are in the locale's encoding, which need not be
    // UTF-8.
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

QString str(std::string_view text) {
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string std8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

TForm1::TForm1(QString programFolder, QString settingsFile) {
    // Paths are formed by plain concatenation, as with the settings file below, so the folder must
    // end in a slash.
    if (!programFolder.endsWith('/'))
        programFolder += '/';
    ProgramFolder = programFolder;
    SettingsFile = settingsFile.isEmpty() ? ProgramFolder + "belvane.ini" : settingsFile;

    setObjectName("Form1");
    setWindowTitle("belvane");
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);

    setCentralWidget(new QWidget(this));
    // The parts inside the central widget are placed by hand, not by a layout; filterEvent sees
    // its resizes and arranges them again.
    centralWidget()->installEventFilter(this);
    buildPanel();
    buildMenu();

    Chart1 = new LevelChart(centralWidget());
    Chart1->setObjectName("Chart1");
    Chart1->installEventFilter(this);

    Splitter1 = new SplitterBar(centralWidget());
    Splitter1->setObjectName("Splitter1");
    // The drag distance is added to the current height. SetChartHeight keeps the sum from going
    // below 0 and moves the splitter along with the chart.
    Splitter1->onDrag = Guarded([this](int dy) { SetChartHeight(m_chartHeight + dy); });
    Splitter1->onMoved = Guarded([this] { Splitter1Moved(); });

    WaterFall = new PaintBox(centralWidget());
    WaterFall->setObjectName("WaterFall");
    WaterFall->onPaint = Guarded([this](QPainter& painter) { WaterFallPaint(painter); });
    WaterFall->installEventFilter(this);

    auto* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    const int widths[3] = {250, 120, 50};
    const char* texts[3] = {"Ready...", "Step: 0 Hz", "FFT bins"};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(texts[i], bar);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        // Only the last panel has a stretch factor, so it takes the spare width.
        bar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilters({"belvane preset files (*.ini)"});
    OpenDialog1->setDefaultSuffix("ini");

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog accepts an existing file without asking first.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilters({"belvane preset files (*.ini)", "text files (*.txt)"});
    SaveDialog1->setDefaultSuffix("ini");

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName("ColorDialog1");
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);

    // The design width, or wider when the font at hand pushed the panel's
    // last control past it, so that every control can be reached at start.
    resize(std::max(kClientWidth, SavePicturesToFiles->geometry().right() + 1 + kPanelRightMargin),
           kClientHeight);
    layout()->activate(); // the paint box has its size before the settings are applied
    // The order matters from here on: the controls need their names before they can be looked up,
    // and FormCreate loads the settings through the pointers found here and may size the waterfall
    // image from the arranged paint box.
    findSettingControls();
    arrangeClient();
    FormCreate();

    // Created last, so nothing that FormCreate sets off may use it. ShowMonitorList relies on it
    // being set.
    m_form2 = std::make_unique<TForm2>(*this);
}

// Defaulted here, where TForm2 is a complete type, because unique_ptr needs that to delete it.
TForm1::~TForm1() = default;

// The geometries below are design positions, which layoutPanel then corrects for the font at hand.
// The object names are more than labels: findSettingControls looks the controls up by them.
void TForm1::buildPanel() {
    Panel1 = new QWidget(centralWidget());
    Panel1->setObjectName("Panel1");

    StartStop = new QPushButton("START", Panel1);
    StartStop->setObjectName("StartStop");
    QFont bold = StartStop->font();
    bold.setBold(true);
    StartStop->setFont(bold);
    StartStop->setGeometry(3, 8, 75, 25);
    connect(StartStop, &QPushButton::clicked, this, Guarded([this] { StartStopClick(); }));

    OptionsButton = new QToolButton(Panel1);
    OptionsButton->setObjectName("OptionsButton");
    OptionsButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    OptionsButton->setToolTip("Advanced program options");
    OptionsButton->setGeometry(84, 8, 40, 25);
    connect(OptionsButton, &QToolButton::clicked, this, Guarded([this] { OptionsButtonClick(); }));

    FromMHZ = new NumberField(INT_MIN, INT_MAX, 0, 1000000, Panel1);
    FromMHZ->setObjectName("FromMHZ");
    FromMHZ->setValue(1090000000);
    FromMHZ->setToolTip("Start scanning from, Hz");
    FromMHZ->setGeometry(130, 10, 82, 21);

    TillMHZ = new NumberField(INT_MIN, INT_MAX, 0, 1000000, Panel1);
    TillMHZ->setObjectName("TillMHZ");
    TillMHZ->setValue(1090000000);
    TillMHZ->setToolTip("Scan to, Hz");
    TillMHZ->setGeometry(215, 10, 82, 21);

    StepSize = new QComboBox(Panel1);
    StepSize->setObjectName("StepSize");
    StepSize->setEditable(true);
    // A typed step size is used as text but not added to the list.
    StepSize->setInsertPolicy(QComboBox::NoInsert);
    for (auto entry : belvane::kStepSizeEntries)
        StepSize->addItem(str(entry));
    StepSize->setCurrentIndex(2);
    StepSize->setToolTip("Scanning step size");
    StepSize->setGeometry(300, 10, 48, 21);

    TunerAGC = new QCheckBox("AGC", Panel1);
    TunerAGC->setObjectName("TunerAGC");
    TunerAGC->setToolTip("Use Tuner AGC when checked");
    TunerAGC->setGeometry(382, 12, 41, 17);
    connect(TunerAGC, &QCheckBox::toggled, this, Guarded([this] { TunerAGCClick(); }));

    Gain = new QComboBox(Panel1);
    Gain->setObjectName("Gain");
    for (auto entry : belvane::kGainEntries)
        Gain->addItem(str(entry));
    Gain->setCurrentIndex(19);
    Gain->setToolTip("Gain value");
    Gain->setGeometry(424, 10, 47, 21);

    PPM = new NumberField(-500, 500, -500, 1, Panel1);
    PPM->setObjectName("PPM");
    PPM->setValue(90);
    PPM->setToolTip("PPM correction value");
    PPM->setGeometry(474, 10, 40, 21);

    ChooseDongle = new NumberField(0, 100, 0, 1, Panel1);
    ChooseDongle->setObjectName("ChooseDongle");
    ChooseDongle->setValue(1);
    ChooseDongle->setToolTip("Dongle Nr#");
    ChooseDongle->setGeometry(516, 10, 30, 21);

    AutoAxis = new QCheckBox("Auto dB", Panel1);
    AutoAxis->setObjectName("AutoAxis");
    AutoAxis->setToolTip("Automatically adjust dB axis");
    AutoAxis->setGeometry(572, 12, 57, 17);
    // AutoAxisClick uses Chart1, which is created after the panel, so neither this box nor
    // Maximums may change its state before the chart exists.
    connect(AutoAxis, &QCheckBox::toggled, this, Guarded([this] { AutoAxisClick(); }));

    DrawMaxPower = new QCheckBox("Maximums", Panel1);
    DrawMaxPower->setObjectName("DrawMaxPower");
    DrawMaxPower->setToolTip("Draw spectrum power maximums");
    DrawMaxPower->setGeometry(634, 12, 68, 17);
    connect(DrawMaxPower, &QCheckBox::toggled, this, Guarded([this] { AutoAxisClick(); }));

    SavePicturesToFiles = new QToolButton(Panel1);
    SavePicturesToFiles->setObjectName("SavePicturesToFiles");
    SavePicturesToFiles->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SavePicturesToFiles->setToolTip("Immediately save spectrum and waterfall to bitmap files");
    SavePicturesToFiles->setGeometry(718, 8, 40, 25);
    connect(SavePicturesToFiles, &QToolButton::clicked, this,
            Guarded([this] { SavePicturesToFilesClick(); }));

    layoutPanel();

    // The six scan controls: any change or typed character restarts max-hold.
    for (NumberField* field : {FromMHZ, TillMHZ, PPM, ChooseDongle}) {
        connect(field, &QSpinBox::textChanged, this, Guarded([this] { ResetMaxPowerLevel(); }));
        field->installEventFilter(this);
        // A key press can be delivered to the field or to the line edit inside it, so both are
        // watched; filterEvent treats them alike.
        field->findChild<QLineEdit*>()->installEventFilter(this);
    }
    connect(StepSize, &QComboBox::currentTextChanged, this,
            Guarded([this] { ResetMaxPowerLevel(); }));
    connect(Gain, &QComboBox::currentIndexChanged, this, Guarded([this] { ResetMaxPowerLevel(); }));
    StepSize->installEventFilter(this);
    StepSize->lineEdit()->installEventFilter(this);
    Gain->installEventFilter(this);
}

void TForm1::layoutPanel() {
    // Left to right at the design positions and widths; a control whose
    // caption needs more room in the font at hand pushes the rest right,
    // keeping the design gaps.
    int designRight = 0;
    // designRight follows the right edges as designed, right those actually given. If AGC needs 50
    // px instead of 41, it ends at 432 and not 423; Gain keeps its gap of 1 and moves from 424 to
    // 433. Later controls shift only as far as they must, so a wide design gap can absorb the
    // growth.
    int right = 0;
    for (QWidget* control : std::initializer_list<QWidget*>{
             StartStop, OptionsButton, FromMHZ, TillMHZ, StepSize, TunerAGC, Gain, PPM,
             ChooseDongle, AutoAxis, DrawMaxPower, SavePicturesToFiles}) {
        QRect r = control->geometry();
        const int gap = r.left() - designRight;
        // Taken before the rectangle changes, or the next gap would be measured from the moved
        // control.
        designRight = r.right() + 1;
        r.moveLeft(std::max(r.left(), right + gap));
        r.setWidth(std::max(r.width(), control->sizeHint().width()));
        control->setGeometry(r);
        right = r.right() + 1;
    }
}

void TForm1::buildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto item = [](QMenu* menu, const char* name, const char* caption, const char* hint) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        if (hint)
            action->setStatusTip(hint);
        return action;
    };
    auto checkable = [this, &item](QMenu* menu, const char* name, const char* caption,
                                   const char* hint) {
        QAction* action = item(menu, name, caption, hint);
        action->setCheckable(true);
        // The handler copies the action pointer because it outlives this function. setChecked does
        // not emit triggered, so loading settings does not run InvertMenuitem.
        connect(action, &QAction::triggered, this,
                Guarded([this, action] { InvertMenuitem(action); }));
        return action;
    };

    Loadpreset1 = item(PopupMenu1, "Loadpreset1", "Load preset...",
                       "Load software settings from preset file");
    connect(Loadpreset1, &QAction::triggered, this, Guarded([this] { Loadpreset1Click(); }));
    Savepreset1 = item(PopupMenu1, "Savepreset1", "Save preset...",
                       "Save current software settings to a preset file");
    connect(Savepreset1, &QAction::triggered, this, Guarded([this] { Savepreset1Click(); }));
    PopupMenu1->addSeparator()->setObjectName("N1");

    Radio2 = PopupMenu1->addMenu("Rtl_power options...");
    Radio2->setObjectName("Radio2");
    Cropfactor1 = Radio2->addMenu("Crop percent...");
    Cropfactor1->setObjectName("Cropfactor1");
    // Radio items: one exclusive group, drawn with radio marks, in which the
    // checked item may also be unchecked (no crop at all).
    auto* cropGroup = new QActionGroup(this);
    cropGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < belvane::kCropCount; ++i) {
        // Gives Crop0, Crop10, Crop20 and so on; setting rows can find the items by these names.
        const QByteArray name = "Crop" + QByteArray::number(i * 10);
        const QByteArray caption(
            belvane::kCropCaptions[static_cast<std::size_t>(i)].data(),
            static_cast<qsizetype>(belvane::kCropCaptions[static_cast<std::size_t>(i)].size()));
        Crop[i] = checkable(Cropfactor1, name.constData(), caption.constData(), nullptr);
        cropGroup->addAction(Crop[i]);
    }
    DirectSampling = checkable(Radio2, "DirectSampling", "Direct sampling",
                               "Use direct sampling instead of quadrature one");
    Enablepeakhold = checkable(Radio2, "Enablepeakhold", "Enable peak hold", nullptr);

    Colors1 = PopupMenu1->addMenu("Set colors...");
    Colors1->setObjectName("Colors1");
    Spectrumgraphcolor1 = item(Colors1, "Spectrumgraphcolor1", "Spectrum graph color...",
                               "Assign spectrum power color");
    connect(Spectrumgraphcolor1, &QAction::triggered, this,
            Guarded([this] { Spectrumgraphcolor1Click(); }));
    Spectrummaxcolor1 = item(Colors1, "Spectrummaxcolor1", "Spectrum max color...",
                             "Assign spectrum max power color");
    connect(Spectrummaxcolor1, &QAction::triggered, this,
            Guarded([this] { Spectrummaxcolor1Click(); }));
    Waterfallcolor1 = item(Colors1, "Waterfallcolor1", "Waterfall color...", nullptr);
    connect(Waterfallcolor1, &QAction::triggered, this,
            Guarded([this] { Waterfallcolor1Click(); }));

    Radio1 = PopupMenu1->addMenu("Visual settings...");
    Radio1->setObjectName("Radio1");
    LeftAxis = checkable(Radio1, "LeftAxis", "Show level axis (dB)", "Show left spectrum axis");
    BottomAxis =
        checkable(Radio1, "BottomAxis", "Show frequency axis (Hz)", "Show bottom spectrum axis");
    LimitWaterFall = checkable(Radio1, "LimitWaterFall", "Limit waterfall to screen size",
                               "Enable this option to limit waterfall image resolution by its "
                               "real screen size (otherwise 1920*1080)");
    DrawTimeMarker = checkable(Radio1, "DrawTimeMarker", "Draw time marker",
                               "Draw time marker at the left side of waterfall");
    MarkPeaks = checkable(Radio1, "MarkPeaks", "Mark peaks", nullptr);
    PopupMenu1->addSeparator()->setObjectName("N3");

    Showfreqmonitor1 = item(PopupMenu1, "Showfreqmonitor1", "Show/hide freq monitor", nullptr);
    connect(Showfreqmonitor1, &QAction::triggered, this,
            Guarded([this] { Showfreqmonitor1Click(); }));

    // A pop-up menu is a window of its own, so its status tips stop there;
    // the hovered item's hint is shown in this window's status bar instead.
    for (QMenu* menu : {PopupMenu1, Radio2, Cropfactor1, Colors1, Radio1}) {
        connect(menu, &QMenu::hovered, this, Guarded([this](QAction* action) {
                    // An item without a hint has an empty tip, which clears the hint of the item
                    // hovered before it.
                    statusBar()->showMessage(action->statusTip());
                }));
        // A message covers the status panels while it is up, so it is cleared when the menu closes
        // to bring them back.
        connect(menu, &QMenu::aboutToHide, this, Guarded([this] { statusBar()->clearMessage(); }));
    }
}

// ---------------------------------------------------------------- layout

void TForm1::arrangeClient() {
    const int w = centralWidget()->width();
    const int h = centralWidget()->height();
    Panel1->setGeometry(0, 0, w, kPanelHeight);
    Chart1->setGeometry(0, kPanelHeight, w, m_chartHeight);
    const int splitterTop = kPanelHeight + m_chartHeight;
    Splitter1->setGeometry(0, splitterTop, w, kSplitterHeight);
    const int waterfallTop = splitterTop + kSplitterHeight;
    // With a client area 419 high and a chart of 200, the waterfall starts at 41 + 200 + 3 = 244
    // and gets 175. A chart that reaches past the bottom leaves a height of 0, not a negative one.
    WaterFall->setGeometry(0, waterfallTop, w, std::max(0, h - waterfallTop));
}

void TForm1::SetChartHeight(int height) {
    // Splitter drags, window resizes and loaded settings all come through here, so this is where a
    // negative height is cut to 0.
    m_chartHeight = std::max(0, height);
    arrangeClient();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Qt calls this override directly and not through a connection made with Guarded, so it sets
    // up the boundary itself.
    RunHandler([this] {
        arrangeClient();
        FormResize();
    });
}

void TForm1::FormResize() {
    const int outer = frameGeometry().height();
    // Keeps room for the waterfall when the window gets low. With a chart of 300, a window 380
    // high is within 300 + 100, so the chart drops to 380 - 150 = 230. The bound of 160 keeps the
    // new height at 11 or more.
    if (outer <= m_chartHeight + 100 && outer > 160)
        SetChartHeight(outer - 150);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    bool filtered = false;
    if (RunHandler([&] { filtered = filterEvent(watched, event); }))
        return filtered || QMainWindow::eventFilter(watched, event);
    // After an error the event is not swallowed; it goes on to its target as if it had only been
    // observed.
    return false;
}

bool TForm1::filterEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == centralWidget() && type == QEvent::Resize) {
        arrangeClient();
        return false;
    }
    // The two surfaces with a mouse cursor and their handlers.
    struct CursorSurface {
        QObject* surface;
        void (TForm1::*enter)();
        void (TForm1::*leave)();
        void (TForm1::*move)(int, int);
    };
    const CursorSurface surfaces[] = {
        {Chart1, &TForm1::Chart1MouseEnter, &TForm1::Chart1MouseLeave, &TForm1::Chart1MouseMove},
        {WaterFall, &TForm1::WaterFallMouseEnter, &TForm1::WaterFallMouseLeave,
         &TForm1::WaterFallMouseMove}};
    for (const CursorSurface& on : surfaces) {
        if (watched != on.surface)
            continue;
        if (type == QEvent::Enter)
            (this->*on.enter)();
        else if (type == QEvent::Leave)
            (this->*on.leave)();
        else if (type == QEvent::MouseMove) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            (this->*on.move)(p.x(), p.y());
        }
        // The handlers only observe: the chart and the paint box still get the event themselves.
        return false;
    }
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Tab moves the focus and types nothing into the field.
        if (text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
            key->key() == Qt::Key_Delete)
            return false;
        // True swallows the key, so a refused character does not reach the field: x is dropped,
        // while 5 and k go through. Only the first character of the key's text is judged.
        return !PressResetMaxPowerLevel(text.at(0));
    }
    return false;
}

// ---------------------------------------------------------- life cycle

void TForm1::FormCreate() {
    // The settings come first because LimitWaterFall, one of the menu marks, decides the size of
    // the waterfall image.
    LoadSettings(SettingsFile);
    sizeWaterfallImage();
    OpenDialog1->setDirectory(ProgramFolder);
    SaveDialog1->setDirectory(ProgramFolder);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Stay open unless the settings were saved: FormClose raises otherwise.
    event->ignore();
    RunHandler([&] {
        FormClose();
        // Reached only when FormClose returned. If saving raises, the window stays open and a
        // running scan goes on, because FormClose lowers ScanRunning after the save.
        event->accept();
        if (m_form2)
            m_form2->hide();
    });
}

void TForm1::FormClose() {
    SaveSettings(SettingsFile);
    // SweepLoop tests this between sweeps, so one already under way is still carried through.
    ScanRunning = false;
}

void TForm1::ShowStatus(const QString& panel0, const QString& panel1, const QString& panel2) {
    // An empty text leaves its panel as it is. FindPeaks uses this to update the step and bin
    // panels while the scanning message stays.
    const QString* texts[3] = {&panel0, &panel1, &panel2};
    for (int i = 0; i < 3; ++i)
        if (!texts[i]->isEmpty())
            StatusPanels[i]->setText(*texts[i]);
}

// ---------------------------------------------------------- sweep cycle

void TForm1::StartStopClick() {
    // One button starts and stops. Stopping only lowers the flag, and the loop ends after its
    // current sweep. Starting stays inside this call until the loop ends, which works because the
    // loop processes events itself.
    ScanRunning = !ScanRunning;
    if (!ScanRunning) {
        StartStop->setText("START");
        return;
    }
    ResetMaxPending = true;
    StartStop->setText("STOP");
    // A start while a stopping loop still finishes its sweep is held: that
    // loop sees ScanRunning again at its next test and carries on, so there
    // is never more than one rtl_power at a time.
    if (m_loopActive)
        return;
    m_loopActive = true;
    struct LoopGuard {
        bool& active;
        // Runs on an exception too. If the flag stayed set, later starts would return above
        // without entering a loop.
        ~LoopGuard() { active = false; }
    } guard{m_loopActive};
    SweepLoop();
}

void TForm1::SweepLoop() {
    // Lets RunRtlPower keep the window responsive while it waits. Handlers called from it may
    // change controls and ScanRunning in the middle of a sweep.
    const auto pump = [] { QCoreApplication::processEvents(); };
    while (ScanRunning) {
        ++SweepCount;
        ShowStatus(QString("Scanning %1-%2 Hz").arg(FromMHZ->value()).arg(TillMHZ->value()));
        // The arguments are built anew for each sweep, so a control changed while rtl_power runs
        // affects its next run, not the current one.
        const belvane::RtlPowerArguments arguments = belvane::BuildArguments(CurrentSettings());
        belvane::RunRtlPower(std8(ProgramFolder), arguments.argv, pump);

        const int highIndex = belvane::ReadScanFile(m_levelTexts, std8(ProgramFolder));
        // The steps below read Arrays, so sizing and parsing come first. highIndex is the index of
        // the last bin, one less than their number.
        belvane::SizeArrays(Arrays, highIndex);
        belvane::ParseLevels(m_levelTexts, highIndex, Arrays);
        AddWaterfallRow();
        FindPeaks();
        FillSeries();
        ApplyChartSettings();
        ShowMonitorList();
        // These two calls also bring the new data to the screen: they repaint chart and waterfall
        // whether or not the mouse is inside.
        DrawChartCursor();
        DrawWaterfallCursor();

        ShowStatus("Ready...");
        emit SweepDone();
        // Lets a click on the button be handled before ScanRunning is tested again.
        QCoreApplication::processEvents();
    }
}

void TForm1::ResetMaxPowerLevel() {
    ResetMaxPending = true;
}

bool TForm1::PressResetMaxPowerLevel(QChar key) {
    const char16_t c = key.unicode();
    // 8 is the backspace character, which has to pass for the fields to stay editable. A minus
    // sign, a decimal point or a space is refused.
    const bool allowed =
        c == 8 || (c >= '0' && c <= '9') || c == 'K' || c == 'M' || c == 'k' || c == 'm';
    ResetMaxPending = true;
    return allowed;
}

// -------------------------------------------------------------- settings

void TForm1::findSettingControls() {
    // One entry is stored per row, a null one for a row without a control, so that
    // m_settingControls and kSettingRows can be walked with the same index.
    for (const belvane::SettingRow& row : belvane::kSettingRows) {
        QObject* control = nullptr;
        if (!row.control.empty()) {
            control = findChild<QObject*>(str(row.control));
            // Ends the program at start when a control and its row no longer agree on the name,
            // instead of running on with a setting that is not connected to anything.
            if (control == nullptr)
                qFatal("belvane: setting %s names no control", std::string(row.key).c_str());
        }
        m_settingControls.push_back(control);
    }
}

belvane::SettingValue TForm1::shownSetting(const QObject& control,
                                           const belvane::SettingRow& row) const {
    // The chart's setting is its height, so it is compared by address before the control types are
    // tried.
    if (&control == Chart1)
        return m_chartHeight;
    if (const auto* field = qobject_cast<const QSpinBox*>(&control))
        return field->value();
    if (const auto* list = qobject_cast<const QComboBox*>(&control)) {
        // The type of the row's member decides: a text member takes the shown text, which may be
        // typed and absent from the list, while other lists are stored by position.
        if (std::holds_alternative<belvane::TextMember>(row.member))
            return std8(list->currentText());
        return list->currentIndex();
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&control))
        return box->isChecked();
    // What is left must be a menu action. Any other kind of control gives a null pointer here and
    // needs a branch of its own above.
    return qobject_cast<const QAction*>(&control)->isChecked();
}

void TForm1::showSetting(QObject& control, const belvane::SettingValue& value) {
    if (&control == Chart1) {
        SetChartHeight(std::get<std::int32_t>(value));
    } else if (auto* field = qobject_cast<QSpinBox*>(&control)) {
        field->setValue(std::get<std::int32_t>(value));
    } else if (auto* list = qobject_cast<QComboBox*>(&control)) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            list->setEditText(QString::fromUtf8(*text));
        } else {
            const int index = std::get<std::int32_t>(value);
            // An index outside the list selects nothing: with 3 entries, 2 is accepted and 3
            // becomes -1.
            list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        }
    } else if (auto* box = qobject_cast<QCheckBox*>(&control)) {
        box->setChecked(std::get<bool>(value));
    } else {
        qobject_cast<QAction*>(&control)->setChecked(std::get<bool>(value));
    }
}

belvane::ScanSettings TForm1::CurrentSettings() const {
    // Starts from m_values, which holds what no control shows, such as the colours, and then
    // writes the state of the controls over it. The result is a copy; m_values itself stays as it
    // was.
    belvane::ScanSettings s = m_values;
    for (std::size_t i = 0; i < m_settingControls.size(); ++i)
        if (const QObject* control = m_settingControls[i])
            belvane::SetSetting(s, belvane::kSettingRows[i],
                                shownSetting(*control, belvane::kSettingRows[i]));
    return s;
}

void TForm1::LoadSettings(const QString& fileName) {
    // The file is read before the first control is touched, so an error here leaves the window as
    // it was.
    const belvane::ScanSettings s = belvane::LoadSettings(std8(fileName));
    // Applied in row order, each at once: check boxes and number fields run
    // their handlers when the value changes, menu items take the mark
    // silently, and a value without a control is kept.
    for (std::size_t i = 0; i < m_settingControls.size(); ++i) {
        // A handler that raises while its control is being set is stopped by Guarded, so the
        // remaining rows are still applied.
        const belvane::SettingValue value = belvane::GetSetting(s, belvane::kSettingRows[i]);
        if (QObject* control = m_settingControls[i])
            showSetting(*control, value);
        else
            belvane::SetSetting(m_values, belvane::kSettingRows[i], value);
    }
    ResetMaxPending = true;
    // The check box signals only a change of its mark. This call brings the Gain list in line when
    // the loaded value equals the old one.
    TunerAGCClick();
}

void TForm1::SaveSettings(const QString& fileName) {
    belvane::SaveSettings(std8(fileName), CurrentSettings());
}

void TForm1::Loadpreset1Click() {
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1->selectedFiles();
    if (!files.isEmpty())
        LoadSettings(files.first());
}

void TForm1::Savepreset1Click() {
    // The dialog also offers a text filter, so the preset filter is selected again each time.
    SaveDialog1->selectNameFilter(SaveDialog1->nameFilters().at(0));
    SetDialogFileName(*SaveDialog1, SaveDialog1FileName);
    if (SaveDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList files = SaveDialog1->selectedFiles();
    if (files.isEmpty())
        return;
    // Remembered before saving, so the name is proposed again next time even if the save raises.
    SaveDialog1FileName = files.first();
    SaveSettings(SaveDialog1FileName);
}

void TForm1::setCropChecked(int index, bool checked) {
    // Checking an item clears the others, while unchecking one leaves them alone, so it is
    // possible that none is checked.
    if (checked)
        for (int i = 0; i < belvane::kCropCount; ++i)
            if (i != index)
                Crop[i]->setChecked(false);
    Crop[index]->setChecked(checked);
}

// Connected to every checkable menu item but acts only on the crop items. The others just keep
// their new mark, which is read when settings are collected or the next drawing is made.
void TForm1::InvertMenuitem(QAction* Sender) {
    // The menu has already flipped the item's mark; the crop items form a
    // radio group in which the checked one may also be unchecked.
    for (int i = 0; i < belvane::kCropCount; ++i)
        if (Crop[i] == Sender)
            setCropChecked(i, Sender->isChecked());
}

void TForm1::TunerAGCClick() {
    // A disabled list keeps its selection, so the same gain is shown when AGC is switched off
    // again.
    Gain->setEnabled(!TunerAGC->isChecked());
}

// ---------------------------------------------------- peaks and monitor

void TForm1::FindPeaks() {
    const belvane::PeakStatus status = belvane::FindPeaks(
        Arrays, FromMHZ->value(), TillMHZ->value(), std8(StepSize->currentText()), MonitorList);
    ShowStatus({}, QString::fromUtf8(status.step), QString::fromUtf8(status.bins));
}

void TForm1::ShowMonitorList() {
    // Done before the visibility test, so the list is also held to its capacity while the window
    // is hidden.
    MonitorList.enforceCapacity();
    if (!m_form2->isVisible())
        return;
    m_form2->ShowEntries(MonitorList.numericOrder());
}

void TForm1::Showfreqmonitor1Click() {
    // Showing the window does not fill it; ShowMonitorList does that in the next sweep.
    m_form2->setVisible(!m_form2->isVisible());
}

void TForm1::OptionsButtonClick() {
    PopupMenu1->popup(QCursor::pos());
}

// ----------------------------------------------------------------- chart

void TForm1::FillSeries() {
    // HighIndex is the last valid index, so -1 means no bins and gives n = 0.
    const std::size_t n = static_cast<std::size_t>(Arrays.HighIndex + 1);
    const double* keys = Arrays.BinFrequencies.data();
    // The bin frequencies run from FromMHZ to TillMHZ in equal steps, so they
    // descend when the range was typed from high to low; the chart keeps its
    // points in ascending frequency order and then sorts them.
    const bool ascending = n < 2 || keys[0] <= keys[n - 1];

    // Same bin count as the last sweep: overwrite the points in place, no
    // allocation; otherwise hand over a freshly built vector. The level range
    // is measured on the way for the automatic axis.
    auto fill = [n, keys, ascending](QCPGraph* graph, const double* values) {
        QCPGraphDataContainer& points = *graph->data();
        // Overwriting in place is right only for ascending keys, because the container relies on
        // sorted points. A range typed from 108 down to 88 MHz takes the other branch in each
        // sweep and is sorted by set().
        if (ascending && static_cast<std::size_t>(points.size()) == n) {
            auto it = points.begin();
            for (std::size_t i = 0; i < n; ++i, ++it) {
                it->key = keys[i];
                it->value = values[i];
            }
        } else {
            QVector<QCPGraphData> fresh(static_cast<qsizetype>(n));
            for (std::size_t i = 0; i < n; ++i) {
                fresh[static_cast<qsizetype>(i)].key = keys[i];
                fresh[static_cast<qsizetype>(i)].value = values[i];
            }
            points.set(fresh, ascending);
        }
        // Reads values[0] without a test, so fill must be called only with n above 0; the branch
        // below sees to that.
        double lower = values[0], upper = values[0];
        for (std::size_t i = 1; i < n; ++i) {
            lower = values[i] < lower ? values[i] : lower;
            upper = values[i] > upper ? values[i] : upper;
        }
        return QCPRange(lower, upper);
    };
    if (n == 0) {
        for (QCPGraph* graph : {Chart1->Series1(), Chart1->Series2(), Chart1->Series3()})
            graph->data()->clear();
        // With valid set to false, repaintChart leaves the level axis as it is instead of scaling
        // it to an empty range.
        Chart1->setLevelRanges({}, {}, false);
    } else {
        const QCPRange levels = fill(Chart1->Series1(), Arrays.Levels.data());
        const QCPRange maxima = fill(Chart1->Series2(), Arrays.MaxLevels.data());
        Chart1->setLevelRanges(levels, maxima, true);

        // The peaks keep the order of the bins, so the same ascending flag tells set() whether to
        // sort them. Each dot sits at the live level, not at the held maximum.
        QVector<QCPGraphData> peaks;
        for (std::size_t i = 0; i < n; ++i)
            if (Arrays.PeakFlags[i])
                peaks.append({keys[i], Arrays.Levels[i]});
        Chart1->Series3()->data()->set(peaks, ascending);
    }

    // The pens are set again on every fill, which is how a colour picked in the menu reaches the
    // chart.
    Chart1->setSeriesColours(toQColor(m_values.LevelColor), toQColor(m_values.MaxColor));
}

void TForm1::ApplyChartSettings() {
    // Must be set before the repaint, because repaintChart widens an automatic level range by the
    // maxima only while Series2 is visible.
    Chart1->Series2()->setVisible(DrawMaxPower->isChecked());
    if (AutoAxis->isChecked()) {
        Chart1->setLevelAxisAutomatic(true);
    } else {
        // Setting an end also switches the automatic mode off, and it raises if the range would
        // become inverted.
        Chart1->setLevelAxisMinimum(m_values.MinDb);
        Chart1->setLevelAxisMaximum(m_values.MaxDb);
    }
    Chart1->Series3()->setVisible(MarkPeaks->isChecked());
    Chart1->yAxis->setVisible(LeftAxis->isChecked());
    Chart1->xAxis->setVisible(BottomAxis->isChecked());
}

void TForm1::AutoAxisClick() {
    // Serves both Auto dB and Maximums. The repaint below shows the change at once instead of at
    // the next sweep.
    ApplyChartSettings();
    Chart1->repaintChart();
}

void TForm1::Chart1MouseEnter() {
    ChartMouseInside = true;
}

void TForm1::Chart1MouseLeave() {
    ChartMouseInside = false;
    Chart1->hideCursorOverlay();
    Chart1->repaintChart();
}

void TForm1::Chart1MouseMove(int X, int Y) {
    const double frequency = Chart1->xAxis->pixelToCoord(X);
    const double level = Chart1->yAxis->pixelToCoord(Y);
    // The tool tip doubles as the store for the cursor's text: DrawChartCursor reads it back from
    // there, also after a sweep during which the mouse did not move.
    Chart1->setToolTip(QString::fromUtf8(belvane::FormatGrouped(frequency)) + " Hz\r\n" +
                       QString::fromUtf8(belvane::FormatGrouped(level)) + " dB");
    ChartCursor = QPoint(X, Y);
    DrawChartCursor();
}

void TForm1::DrawChartCursor() {
    Chart1->setCursorOverlay(ChartMouseInside, ChartCursor, Chart1->toolTip());
    Chart1->repaintChart();
}

bool TForm1::chooseColour(std::int32_t& target) {
    // The three colour items share this one remembered colour, so the dialog opens with the last
    // one picked for any of them. The target changes only when the dialog is accepted.
    ColorDialog1->setCurrentColor(m_lastDialogColour);
    if (ColorDialog1->exec() != QDialog::Accepted)
        return false;
    m_lastDialogColour = ColorDialog1->selectedColor();
    target = fromQColor(m_lastDialogColour);
    return true;
}

void TForm1::Spectrumgraphcolor1Click() {
    chooseColour(m_values.LevelColor);
}
void TForm1::Spectrummaxcolor1Click() {
    chooseColour(m_values.MaxColor);
}
void TForm1::Waterfallcolor1Click() {
    chooseColour(m_values.WFColor);
}

// -------------------------------------------------------------- waterfall

QImage TForm1::WaterfallView() {
    // Wraps the pixel buffer of WaterfallImage without copying it. Painting on the result
    // therefore changes the stored image, and the view must not be used once that buffer is
    // resized or freed.
    return QImage(WaterfallImage.data(), WaterfallImage.width(), WaterfallImage.height(),
                  static_cast<qsizetype>(WaterfallImage.stride()), QImage::Format_RGB888);
}

void TForm1::sizeWaterfallImage() {
    if (LimitWaterFall->isChecked())
        WaterfallImage.resize(WaterFall->width(), WaterFall->height());
    else
        WaterfallImage.resize(belvane::kWaterfallWidth, belvane::kWaterfallHeight);
}

void TForm1::AddWaterfallRow() {
    const std::span<const double> levels(Arrays.Levels.data(),
                                         static_cast<std::size_t>(Arrays.HighIndex + 1));
    belvane::AddWaterfallRow(WaterfallImage, levels, m_values.WFColor);
    // The time goes into the image itself at sweeps 20, 40, 60 and so on, so it is also part of a
    // saved waterfall picture.
    if (DrawTimeMarker->isChecked() && SweepCount % 20 == 0) {
        QImage view = WaterfallView();
        // An image without width or height gives a null view, on which no painter can work.
        if (view.isNull())
            return;
        QPainter painter(&view);
        painter.setPen(QColor(0, 128, 0));
        painter.drawText(QRect(2, 1, view.width(), view.height()), Qt::AlignLeft | Qt::AlignTop,
                         localTimeText(false));
    }
}

void TForm1::PaintWaterfall() {
    // repaint() draws before it returns, whereas update() would only queue the drawing until
    // events are processed again.
    WaterFall->repaint();
}

void TForm1::DrawWaterfallCursor() {
    PaintWaterfall();
}

void TForm1::WaterFallPaint(QPainter& painter) {
    // Comes before the view is taken, because resizing afterwards could leave the view pointing at
    // a buffer that is gone.
    sizeWaterfallImage();
    const QImage view = WaterfallView();
    if (view.isNull())
        painter.fillRect(WaterFall->rect(), Qt::white);
    else
        painter.drawImage(WaterFall->rect(), view);
    // The cursor is painted over the box and not into the image, so it leaves no marks there and
    // does not appear in a saved picture.
    if (!WaterfallMouseInside)
        return;
    painter.setPen(QColor(255, 0, 0));
    painter.drawLine(WaterfallCursor.x(), 0, WaterfallCursor.x(), WaterFall->height());
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(QRect(WaterfallCursor.x() + 3, WaterfallCursor.y() - 12, 1000, 1000),
                     Qt::AlignLeft | Qt::AlignTop, WaterFall->toolTip());
}

void TForm1::WaterFallMouseEnter() {
    WaterfallMouseInside = true;
}

void TForm1::WaterFallMouseLeave() {
    WaterfallMouseInside = false;
    PaintWaterfall();
}

void TForm1::WaterFallMouseMove(int X, int Y) {
    const double from = FromMHZ->value();
    // Widened to 64 bits before subtracting, since both fields accept the whole int range: from
    // -2000000000 to 2000000000 the span is 4000000000, which does not fit an int.
    const double span = static_cast<double>(static_cast<std::int64_t>(TillMHZ->value()) -
                                            static_cast<std::int64_t>(FromMHZ->value()));
    // Linear over the width of the box: 88000000 to 108000000 across 800 px is 25000 Hz per pixel,
    // so X = 200 gives 93000000, or 93 MHz. A range typed from high to low has a negative span and
    // falls from left to right.
    const double f = from + span / WaterFall->width() * X;
    WaterFall->setToolTip(QString::fromUtf8(belvane::FormatFixed3(f / 1000000.0)) + " MHz");
    WaterfallCursor = QPoint(X, Y);
    DrawWaterfallCursor();
}

void TForm1::Splitter1Moved() {
    DrawWaterfallCursor();
}

// ---------------------------------------------------------- picture export

void TForm1::SavePicturesToFilesClick() {
    // 14:05:09 becomes 140509, which keeps colons out of the file names.
    const QString time = localTimeText(false).remove(':');
    QString date = localTimeText(true);
    // Removes all occurrences of the first character that is not a digit, so 03/14/25 becomes
    // 031425; a slash left in would be taken as a folder separator. The loop walks a copy because
    // remove() changes the text.
    for (const QChar c : QString(date))
        if (!c.isDigit()) {
            date.remove(c);
            break;
        }
    // Gives, for example, 88000000-108000000_140509_031425.bmp. Both pictures share this part of
    // the name, so they can be matched later.
    const QString base =
        QString("%1-%2_%3_%4.bmp").arg(FromMHZ->value()).arg(TillMHZ->value()).arg(time, date);

    auto save = [](const QImage& image, const QString& path) {
        QImageWriter writer(path, "bmp");
        // A failed write is raised so that the handler's boundary shows its text. If the spectrum
        // cannot be written, the waterfall is not tried and the status stays unchanged.
        if (!writer.write(image))
            throw belvane::Error("Cannot create file \"" + std8(path) + "\". " +
                                 std8(writer.errorString()));
    };
    // Drawn afresh: the exported chart carries no cursor.
    const QImage chart = Chart1->toPixmap(Chart1->width(), Chart1->height()).toImage();
    save(chart.convertToFormat(QImage::Format_RGB888), ProgramFolder + "spectrum_" + base);
    save(WaterfallView(), ProgramFolder + "waterfall_" + base);
    ShowStatus("Spectrum and waterfall saved");
}
