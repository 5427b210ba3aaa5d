// Errors raised in the core by a handler stop at that handler: the error box
// shows their text and the window carries on, between sweeps as well.
#include "UiTestSupport.h"

#include <QListWidget>

namespace {

// A folder that does not exist takes no files, whoever runs the tests.
const QString kMissing = "missing/";

// Types a whole path into the file dialog's name box and confirms.
void typePath(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace

struct HandlerErrorCase {
    const char* name;
    void (*provoke)(MainWindow& form, const QString& unwritable);
    QString expected; // the box text starts with this
};
void PrintTo(const HandlerErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class HandlerError : public UiTest, public ::testing::WithParamInterface<HandlerErrorCase> {};

TEST_P(HandlerError, IsReportedAndTheWindowCarriesOn) {
    const HandlerErrorCase& c = GetParam();
    const QString unwritable = folder + kMissing;
    // The picture case needs a program folder that takes no files.
    form = std::make_unique<MainWindow>(c.expected.contains("spectrum_") ? unwritable : folder,
                                        folder + "belvane.ini");
    form->show();
    ErrorBoxWatcher boxes;
    c.provoke(*form, unwritable);

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith(c.expected.arg(unwritable)))
        << boxes.texts[0].toStdString();
    EXPECT_FALSE(form->scanRunning());
    EXPECT_EQ(startStop()->text(), "START");
    EXPECT_EQ(status(0), "Ready...");
    EXPECT_TRUE(form->isVisible());
}

const HandlerErrorCase kHandlerErrorCases[] = {
    {"MenuItem",
     [](MainWindow& form, const QString& unwritable) {
         DialogDriver<QFileDialog> save(
             [&](QFileDialog* dialog) { typePath(dialog, unwritable + "mine.ini"); });
         form.findChild<QAction*>("Savepreset1")->trigger();
     },
     "Unable to write to %1mine.ini"},
    {"MonitorMenuItem",
     [](MainWindow& form, const QString& unwritable) {
         DialogDriver<QFileDialog> save(
             [&](QFileDialog* dialog) { typePath(dialog, unwritable + "peaks.txt"); });
         form.frequencyMonitor().findChild<QAction*>("Savelisttofile1")->trigger();
     },
     "Cannot create file \"%1peaks.txt\""},
    {"PictureButton",
     [](MainWindow& form, const QString&) {
         QTest::mouseClick(form.findChild<QWidget*>("SavePicturesToFiles"), Qt::LeftButton);
     },
     "Cannot create file \"%1spectrum_"},
};

INSTANTIATE_TEST_SUITE_P(UiTest, HandlerError, ::testing::ValuesIn(kHandlerErrorCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A handler that runs between two sweeps and fails ends only itself: the
// error is reported and the loop goes on sweeping.
TEST_F(UiTest, ErrorBetweenSweepsLeavesTheLoopRunning) {
    setNextScan(spectrum(40, {10}));
    makeForm();
    ErrorBoxWatcher boxes;
    std::vector<bool> running;
    runSweeps(3, [&](int n) {
        running.push_back(form->scanRunning());
        if (n == 1) {
            DialogDriver<QFileDialog> save(
                [&](QFileDialog* dialog) { typePath(dialog, folder + kMissing + "mine.ini"); });
            item("Savepreset1")->trigger();
        }
    });
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Unable to write to " + folder + kMissing + "mine.ini");
    EXPECT_EQ(running, std::vector<bool>(3, true));
    EXPECT_EQ(form->sweepCount(), 3u);
    EXPECT_EQ(status(0), "Ready...");
}
