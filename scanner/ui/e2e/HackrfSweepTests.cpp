// belvane with the system's hackrf_sweep measuring the virtual HackRF in its
// program folder: the monitor list of a sweep of the 2.4 GHz band and of
// 100 MHz to 1 GHz, and a board or tool that cannot be used.
#include "ProgramFolderSupport.h"
#include "UiTestSupport.h"

#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A program folder laid out as the HackRF demo's: a copy of belvane, the
// hackrf_sweep launcher and the virtual HackRF hearing the given carriers
// over reproducible noise, and settings that choose the HackRF.
class HackrfReceiverTest : public UiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.path() + '/';
    }

    void makeProgramFolder(const std::vector<Carrier>& carriers, const char* range,
                           const char* step) {
        QTemporaryDir inputs;
        ASSERT_TRUE(inputs.isValid());
        WriteTo(inputs.filePath("hackrf.conf"),
                "boards = 1\nseed = 7\nnoise_dbfs = -45\n" + CarrierLines(carriers));
        WriteTo(inputs.filePath("receiver.conf"), "devices = 1\n");
        WriteTo(inputs.filePath("belvane.ini"),
                QByteArray("[App]\n") + range + "StepSizeT=" + step + "\n[Receiver]\nReceiver=1\n");

        QProcess layout;
        layout.start(MAKE_PROGRAM_FOLDER,
                     {"--hackrf", HACKRF_LIB_DIR, inputs.filePath("hackrf.conf"),
                      BELVANE_EXECUTABLE, RECEIVER_LIB_DIR, folder,
                      inputs.filePath("receiver.conf"), inputs.filePath("belvane.ini")});
        ASSERT_TRUE(layout.waitForFinished(30000));
        ASSERT_EQ(layout.exitCode(), 0) << layout.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo(folder + "hackrf_sweep").isExecutable());
    }

    // One sweep; the monitor list then holds each carrier once, within one
    // step of it, and nothing else.
    void expectMonitorListOfTheCarriers(const std::vector<Carrier>& carriers, double stepHz) {
        makeForm();
        ASSERT_TRUE(item("ReceiverHackRF")->isChecked());
        ErrorBoxWatcher boxes;
        runSweeps(1);
        ASSERT_TRUE(boxes.texts.empty()) << boxes.texts[0].toStdString();
        EXPECT_EQ(status(0), "Ready...");
        const std::vector<std::string>& entries = form->monitorList().entries();
        std::string listed;
        for (const std::string& e : entries)
            listed += e + " ";
        EXPECT_EQ(entries.size(), carriers.size()) << listed;
        for (const Carrier& c : carriers)
            EXPECT_TRUE(std::any_of(
                entries.begin(), entries.end(),
                [&](const std::string& e) { return std::abs(std::stod(e) - c.hz) <= stepHz; }))
                << "no entry for the carrier at " << c.hz << " Hz: " << listed;
    }
};

} // namespace

TEST_F(HackrfReceiverTest, BandAt2400To2500MHzListsExactlyItsCarriers) {
    const std::vector<Carrier> carriers = {
        {2412.5e6, -30.0}, {2437.5e6, -36.0}, {2450.0e6, -28.0}, {2480.5e6, -40.0}};
    ASSERT_NO_FATAL_FAILURE(
        makeProgramFolder(carriers, "FromMHZ=2400000000\nTillMHZ=2500000000\n", "1M"));
    expectMonitorListOfTheCarriers(carriers, 1e6);
    // 100 MHz in bins of 1 MHz; hackrf_sweep swept 2400 to 2520 MHz.
    EXPECT_EQ(form->arrays().HighIndex, 99);
    EXPECT_EQ(form->arrays().BinFrequencies.front(), 2400e6);
}

TEST_F(HackrfReceiverTest, From100MHzTo1GHzListsExactlyItsCarriers) {
    const std::vector<Carrier> carriers = {
        {150.3e6, -30.0}, {433.92e6, -35.0}, {612.2e6, -38.0}, {868.3e6, -40.0}};
    ASSERT_NO_FATAL_FAILURE(
        makeProgramFolder(carriers, "FromMHZ=100000000\nTillMHZ=1000000000\n", "100k"));
    expectMonitorListOfTheCarriers(carriers, 1e5);
}

struct FailureCase {
    const char* name;
    const char* variable; // environment of hackrf_sweep, or PATH
    const char* value;
    const char* line;   // what the error box holds: the tool's line
    const char* advice; // and a piece of the advice
};

class HackrfFailureTest : public HackrfReceiverTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HackrfFailureTest, ReachesTheErrorBoxAndHaltsTheLoop) {
    const FailureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        makeProgramFolder({{2412.5e6, -30.0}}, "FromMHZ=2400000000\nTillMHZ=2420000000\n", "1M"));
    QTemporaryDir emptyFolder;
    QString value = c.value;
    if (QString(c.variable) == "PATH") {
        // No hackrf_sweep beside the program nor on PATH.
        ASSERT_TRUE(QFile::remove(folder + "hackrf_sweep"));
        value = emptyFolder.path();
    }
    makeForm();
    ErrorBoxWatcher boxes;
    {
        const belvane::test::ScopedEnv variable(c.variable, value.toStdString());
        click(startStop()); // returns once the error box is closed
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains(c.line)) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(c.advice)) << boxes.texts[0].toStdString();
    EXPECT_TRUE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "STOP");
    EXPECT_EQ(status(0), "Scanning 2400000000-2420000000 Hz");
    EXPECT_EQ(form->sweepCount(), 1u);
    EXPECT_EQ(form->arrays().HighIndex, -1);
    EXPECT_FALSE(exists("scan.csv"));
}

const FailureCase kFailures[] = {
    {"NoBoard", "VIRTUAL_HACKRF_BOARDS", "0", "hackrf_open() failed: HackRF not found (-5)",
     "plugdev"},
    {"BoardInUse", "VIRTUAL_HACKRF_OPEN_ERROR", "busy",
     "hackrf_open() failed: Resource busy (-1000)", "in use by another program"},
    {"ToolMissing", "PATH", "", "Cannot start \"hackrf_sweep\". No such file or directory",
     "sudo apt install hackrf"},
};

INSTANTIATE_TEST_SUITE_P(Situations, HackrfFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });
