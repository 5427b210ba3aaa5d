// STOP and closing while rtl_power runs, against stand-ins that hang and
// that ignore SIGTERM: the tool gets a grace period for its sweep, then
// SIGTERM, then SIGKILL; the window stays responsive meanwhile, nothing of
// an unfinished sweep is shown, and the tool is gone afterwards (checked by
// its process id). Closing saves the settings, ends the tool the same way
// and closes; settings that cannot be written offer "Close without saving".
#include "UiTestSupport.h"

#include <QProcess>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Counts the ticks of a 10 ms timer while `counts` holds: each one is the
// event loop at work then. (How many there are depends on the machine's
// load; that there are any shows the window was not blocked.)
class Ticker {
public:
    explicit Ticker(std::function<bool()> counts) : m_counts(std::move(counts)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_counts())
                ++ticks;
        });
        m_timer.start(10);
    }
    int ticks = 0;

private:
    std::function<bool()> m_counts;
    QTimer m_timer;
};

// Runs `action` once the stand-in has started (its id is in pids.log).
class OnceTheToolRuns {
public:
    OnceTheToolRuns(std::function<std::vector<qint64>()> pids, std::function<void()> action)
        : m_pids(std::move(pids)), m_action(std::move(action)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_pids().empty())
                return;
            m_timer.stop();
            m_action();
        });
        m_timer.start(5);
    }

private:
    std::function<std::vector<qint64>()> m_pids;
    std::function<void()> m_action;
    QTimer m_timer;
};

} // namespace

struct StopCase {
    const char* name;
    bool ignoreTerm;
    std::chrono::milliseconds finish;
    std::chrono::milliseconds terminate;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopWhileTheToolRuns : public UiTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWhileTheToolRuns, EndsItAndShowsNothingOfItsSweep) {
    const StopCase& c = GetParam();
    setNextScan(spectrum(40, {10}));
    writeFile("hang", "");
    if (c.ignoreTerm)
        writeFile("ignore_term", "");
    makeForm();
    form->setStopGrace(c.finish, c.terminate);

    QString captionAfterStop;
    bool stopped = false;
    Ticker whileEnding([&] { return stopped && !processEnded(toolPids()[0]); });
    OnceTheToolRuns stop([this] { return toolPids(); },
                         [&] {
                             click(startStop());
                             captionAfterStop = startStop()->text();
                             stopped = true;
                         });
    click(startStop()); // returns once the loop has ended

    ASSERT_EQ(toolPids().size(), 1u);
    EXPECT_TRUE(processEnded(toolPids()[0]));
    // STOP acts at once and the window goes on handling events while the
    // tool gets its grace periods.
    EXPECT_EQ(captionAfterStop, "START");
    EXPECT_GT(whileEnding.ticks, 0);
    // The tool that ignores SIGTERM got one before SIGKILL.
    EXPECT_EQ(readFile("signals.log").contains("TERM"), c.ignoreTerm);
    // The stand-in had written its whole file before it hung: still nothing
    // of a sweep that was stopped is read, shown or left on disk.
    EXPECT_FALSE(exists("scan.csv"));
    EXPECT_EQ(chart()->Series1()->dataCount(), 0);
    EXPECT_EQ(form->arrays().HighIndex, -1);
    EXPECT_EQ(form->monitorList().count(), 0u);
    EXPECT_FALSE(form->scanRunning());
    EXPECT_EQ(status(0), "Ready...");
}

INSTANTIATE_TEST_SUITE_P(UiTest, StopWhileTheToolRuns,
                         ::testing::Values(StopCase{"HangingToolIsTerminated", false, 300ms, 30s},
                                           StopCase{"ToolIgnoringSigtermIsKilled", true, 300ms,
                                                    300ms}),
                         [](const auto& row) { return std::string(row.param.name); });

// The real periods, through the window: 2 s for the sweep, then SIGTERM,
// then SIGKILL 2 s later.
TEST_F(UiTest, StopGivesTwoSecondsThenSigtermThenSigkillTwoSecondsLater) {
    setNextScan(spectrum(40, {10}));
    writeFile("hang", "");
    writeFile("ignore_term", "");
    makeForm();
    std::chrono::steady_clock::time_point stoppedAt;
    bool aliveAfterASecond = false;
    OnceTheToolRuns stop([this] { return toolPids(); },
                         [&] {
                             click(startStop());
                             stoppedAt = std::chrono::steady_clock::now();
                             QTimer::singleShot(
                                 1000, [&] { aliveAfterASecond = !processEnded(toolPids()[0]); });
                         });
    click(startStop());
    const auto waited = std::chrono::steady_clock::now() - stoppedAt;

    EXPECT_TRUE(aliveAfterASecond);
    EXPECT_GE(waited, 3900ms);
    EXPECT_LT(waited, 30s);
    EXPECT_TRUE(readFile("signals.log").contains("TERM"));
    EXPECT_TRUE(processEnded(toolPids()[0]));
    EXPECT_EQ(chart()->Series1()->dataCount(), 0);
}

// A sweep that finishes within the grace period is whole: it is shown, and
// then the loop ends, as a stop always did.
TEST_F(UiTest, StopLetsASweepAboutToFinishCompleteAndShowsIt) {
    setNextScan(spectrum(40, {10}));
    writeFile("delay", "0.5");
    makeForm();
    OnceTheToolRuns stop([this] { return toolPids(); }, [&] { click(startStop()); });
    click(startStop());
    EXPECT_EQ(chart()->Series1()->dataCount(), 40);
    EXPECT_EQ(form->sweepCount(), 1u);
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_EQ(toolPids().size(), 1u);
    EXPECT_FALSE(readFile("signals.log").contains("TERM"));
}

// Closing while the tool hangs (and ignores SIGTERM): the settings are
// saved, the window waits for the tool to be ended without blocking, then
// closes.
TEST_F(UiTest, ClosingWhileTheToolHangsEndsItThenCloses) {
    setNextScan(spectrum(40, {10}));
    writeFile("hang", "");
    writeFile("ignore_term", "");
    makeForm();
    form->setStopGrace(300ms, 300ms);
    bool closedAtOnce = true;
    bool visibleMeanwhile = false;
    bool closeAsked = false;
    Ticker whileEnding([&] { return closeAsked && !processEnded(toolPids()[0]); });
    OnceTheToolRuns closeIt([this] { return toolPids(); },
                            [&] {
                                closedAtOnce = form->close();
                                visibleMeanwhile = form->isVisible();
                                closeAsked = true;
                            });
    click(startStop()); // the loop ends for the close

    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(visibleMeanwhile);
    EXPECT_GT(whileEnding.ticks, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
    EXPECT_TRUE(processEnded(toolPids()[0]));
    EXPECT_TRUE(readFile("belvane.ini").startsWith("[App]\nFromMHZ=64000000\n"));
    EXPECT_EQ(chart()->Series1()->dataCount(), 0);
    EXPECT_EQ(startStop()->text(), "STOP"); // the caption is left as it was
}

// The same through main()'s event loop with the real grace periods: the
// program exits once the tool is gone (before, it ran on without a window,
// and the tool with it).
TEST_F(UiTest, ProgramEndsWhenClosedWhileTheToolHangs) {
    setNextScan(spectrum(40, {10}));
    writeFile("hang", "");
    writeFile("ignore_term", "");
    QProcess program;
    program.start(CLOSE_HARNESS, {folder});
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_EQ(toolPids().size(), 1u);
    EXPECT_TRUE(processEnded(toolPids()[0]));
    EXPECT_TRUE(readFile("signals.log").contains("TERM"));
    EXPECT_TRUE(exists("belvane.ini"));
    EXPECT_FALSE(exists("scan.csv"));
}

struct UnwritableCase {
    const char* name;
    const char* settingsFile; // in the program folder
    QByteArray oldContent;    // written there first when not empty
    rlim_t fileSizeLimit;     // 0: none
};
void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableSettings : public UiTest, public ::testing::WithParamInterface<UnwritableCase> {};

// When the settings cannot be written, closing offers "Close without
// saving"; taking it closes the window and leaves an old file as it was.
TEST_P(UnwritableSettings, OfferCloseWithoutSaving) {
    const UnwritableCase& c = GetParam();
    if (!c.oldContent.isEmpty())
        writeFile(c.settingsFile, c.oldContent);
    form = std::make_unique<MainWindow>(folder, folder + c.settingsFile);
    form->show();
    list("StepSize")->setEditText("25k");

    QString question;
    QStringList buttons;
    DialogDriver<QMessageBox> answer([&](QMessageBox* box) {
        question = box->text();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text().remove('&');
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Close without saving")
                button->click();
    });
    std::unique_ptr<FileSizeLimit> fullDisk;
    if (c.fileSizeLimit != 0)
        fullDisk = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
    const bool closed = form->close();
    fullDisk.reset();

    EXPECT_EQ(question, "Unable to write to " + folder + c.settingsFile);
    EXPECT_TRUE(buttons.contains("Close without saving"));
    EXPECT_TRUE(buttons.contains("Cancel"));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->isVisible());
    if (!c.oldContent.isEmpty()) {
        EXPECT_EQ(readFile(c.settingsFile), c.oldContent);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("belvane.ini").size(),
              c.oldContent.isEmpty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, UnwritableSettings,
    ::testing::Values(UnwritableCase{"MissingFolder", "missing/belvane.ini", {}, 0},
                      UnwritableCase{"FullDisk", "belvane.ini",
                                     "[App]\nStepSizeT=1M\n" + QByteArray(200, ';') + "\n", 100}),
    [](const auto& row) { return std::string(row.param.name); });
