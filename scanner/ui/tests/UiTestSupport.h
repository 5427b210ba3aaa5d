#pragma once

#include "BelvaneApplication.h"
#include "FrequencyMonitorWindow.h"
#include "LevelChart.h"
#include "MainWindow.h"
#include "SpectrumDisplay.h"
#include "WaterfallDisplay.h"
#include "Widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <belvane/core.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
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
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        m_timer.start(5);
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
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

    // The scan.csv that the stand-in writes at its next runs: rtl_power's
    // line layout, `perLine` levels per line.
    void setNextScan(const std::vector<double>& levels, std::size_t perLine = 50) {
        QByteArray csv;
        for (std::size_t i = 0; i < levels.size(); i += perLine) {
            csv += "2026-12-14, 14:05:09, 88000000, 89000000, 100000.00, 12";
            for (std::size_t j = i; j < std::min(levels.size(), i + perLine); ++j)
                csv += ", " + QByteArray::number(levels[j], 'f', 2);
            csv += "\n";
        }
        writeFile("next.csv", csv);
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
    QSpinBox* field(const QString& name) const { return control<QSpinBox>(name); }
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
