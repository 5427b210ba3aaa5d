#pragma once

#include "BelvaneApplication.h"
#include "ChartDisplay.h"
#include "FrequencyMonitorWindow.h"
#include "LevelChart.h"
#include "MainWindow.h"
#include "WaterfallDisplay.h"
#include "Widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <belvane/core.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Acts once on the first visible top-level widget of type T (a modal dialog
// that some handler has opened), polling every few milliseconds.
template <class T> class DialogDriver {
public:
    explicit DialogDriver(std::function<void(T*)> action) : m_action(std::move(action)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(w);
                if (dialog && dialog->isVisible()) {
                    m_timer.stop();
                    ++m_seen;
                    m_action(dialog);
                    return;
                }
            }
        });
        m_timer.start(5);
    }
    int seen() const { return m_seen; }

private:
    std::function<void(T*)> m_action;
    QTimer m_timer;
    int m_seen = 0;
};

// Types a file name into an open file dialog as a user would, and confirms.
inline void chooseFile(QFileDialog* dialog, const QString& path) {
    const QFileInfo info(path);
    dialog->setDirectory(info.absolutePath());
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(info.fileName());
    static_cast<QDialog*>(dialog)->accept();
}

// Records and closes every error box while it lives.
class ErrorBoxWatcher {
public:
    ErrorBoxWatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    texts.push_back(box->text());
                    // The error box's OK; a question's way out (Cancel).
                    QAbstractButton* close = box->button(QMessageBox::Ok);
                    if (close == nullptr)
                        close = box->escapeButton();
                    ASSERT_NE(close, nullptr);
                    close->click();
                }
            }
        });
        m_timer.start(5);
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
};

// The process has ended: gone, or a zombie that its new parent has not
// reaped yet.
inline bool processEnded(qint64 pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && text[close + 2] == 'Z';
}

// While it lives, files cannot grow beyond `bytes` (a full disk as writers
// see it: a write past the limit fails with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        const struct rlimit limit { bytes, m_old.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// A program folder with the stand-in rtl_power and a main window over it.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.path() + '/';
        ASSERT_TRUE(QFile::copy(STANDIN_RTL_POWER, folder + "rtl_power"));
        QFile::setPermissions(folder + "rtl_power",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Every error a test provokes stops at its handler's boundary: none
    // reaches the application's last resort.
    void TearDown() override {
        EXPECT_EQ(BelvaneApplication::LastResortErrors(), m_lastResortErrors);
    }

    MainWindow& makeForm() {
        form = std::make_unique<MainWindow>(folder);
        form->show();
        return *form;
    }

    void writeFile(const QString& name, const QByteArray& content) const {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QByteArray readFile(const QString& name) const {
        QFile file(folder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFile::exists(folder + name); }
    // The process ids of the stand-in's runs so far.
    std::vector<qint64> toolPids() const {
        std::vector<qint64> pids;
        for (const QByteArray& line : readFile("pids.log").split('\n'))
            if (!line.isEmpty())
                pids.push_back(line.toLongLong());
        return pids;
    }

    // The levels that the stand-in writes at its next runs, `perLine` per
    // line: it lays the lines as hops over the range it is asked for, in
    // rtl_power's line layout.
    void setNextScan(const std::vector<double>& levels, std::size_t perLine = 50) {
        QByteArray lines;
        for (std::size_t i = 0; i < levels.size(); i += perLine) {
            for (std::size_t j = i; j < std::min(levels.size(), i + perLine); ++j)
                lines += (j == i ? "" : ", ") + QByteArray::number(levels[j], 'f', 2);
            lines += "\n";
        }
        writeFile("next.levels", lines);
    }

    // The scan.csv that the stand-in writes at its next runs, as it is (cut
    // and foreign files, an empty one).
    void setNextScanFile(const QByteArray& content) {
        QFile::remove(folder + "next.levels");
        writeFile("next.csv", content);
    }

    // Clicks Start and lets the loop run `sweeps` sweeps, then clicks Stop;
    // returns when the Start click's handler has returned. `each` runs at
    // the end of every sweep with its number.
    void runSweeps(int sweeps, const std::function<void(int)>& each = {}) {
        int done = 0;
        const auto connection = QObject::connect(form.get(), &MainWindow::SweepDone, [&] {
            ++done;
            if (each)
                each(done);
            if (done == sweeps)
                QTimer::singleShot(0, [this] { click(startStop()); });
        });
        click(startStop());
        QObject::disconnect(connection);
    }

    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The window's parts by the object names they carry.
    template <class T = QWidget> T* control(const QString& name) const {
        T* found = form->findChild<T*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no " << name.toStdString() << " in the window";
        return found;
    }
    QPushButton* startStop() const { return control<QPushButton>("StartStop"); }
    QDoubleSpinBox* field(const QString& name) const { return control<QDoubleSpinBox>(name); }
    QComboBox* list(const QString& name) const { return control<QComboBox>(name); }
    QCheckBox* box(const QString& name) const { return control<QCheckBox>(name); }
    QAction* item(const QString& name) const { return control<QAction>(name); }
    QMenu* menu(const QString& name) const { return control<QMenu>(name); }
    LevelChart* chart() const { return control<LevelChart>("Chart1"); }
    QWidget* waterfallBox() const { return control<QWidget>("WaterFall"); }
    // Crop0 .. Crop100 by their place in the menu.
    QAction* crop(int index) const { return item(QString("Crop%1").arg(index * 10)); }
    std::vector<QAction*> cropItems() const {
        std::vector<QAction*> items;
        for (int i = 0; i < belvane::kCropCount; ++i)
            items.push_back(crop(i));
        return items;
    }
    FrequencyMonitorWindow* monitor() const { return &form->frequencyMonitor(); }
    QAction* monitorItem(const QString& name) const {
        auto* found = monitor()->findChild<QAction*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no " << name.toStdString() << " in the monitor window";
        return found;
    }
    QListWidget* monitorList() const { return monitor()->findChild<QListWidget*>("FMListBox"); }

    QString status(int panel) const {
        return control<QLabel>(QString("StatusPanel%1").arg(panel))->text();
    }

    // Runs one sweep, which consumes ResetMaxPending.
    void sweepOnceToClearResetMaxPending() {
        setNextScan(spectrum(40, {10}));
        runSweeps(1);
        ASSERT_FALSE(form->resetMaxPending());
    }

    // A flat -80 dB floor with a peak of -30 dB and -60 dB shoulders at each
    // of the given bins: exactly those bins are marked.
    static std::vector<double> spectrum(std::size_t bins, const std::vector<std::size_t>& peaks) {
        std::vector<double> levels(bins, -80.0);
        for (std::size_t p : peaks) {
            if (p > 0)
                levels[p - 1] = -60.0;
            if (p + 1 < bins)
                levels[p + 1] = -60.0;
        }
        for (std::size_t p : peaks)
            levels[p] = -30.0;
        return levels;
    }

    int m_lastResortErrors = BelvaneApplication::LastResortErrors();
    QTemporaryDir m_dir;
    QString folder;
    std::unique_ptr<MainWindow> form;
};
