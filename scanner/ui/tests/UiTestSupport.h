#pragma once

#include "BelvaneApplication.h"
#include "FreqMonitor.h"
#include "LevelChart.h"
#include "MainForm.h"
#include "Widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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
        m_lastResortErrors = BelvaneApplication::LastResortErrors();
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

    TForm1& makeForm() {
        form = std::make_unique<TForm1>(folder);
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
        const auto connection = QObject::connect(form.get(), &TForm1::SweepDone, [&] {
            ++done;
            if (each)
                each(done);
            if (done == sweeps)
                QTimer::singleShot(0, [this] { click(form->StartStop); });
        });
        click(form->StartStop);
        QObject::disconnect(connection);
    }

    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QString status(int panel) const { return form->StatusPanels[panel]->text(); }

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

    int m_lastResortErrors = 0;
    QTemporaryDir m_dir;
    QString folder;
    std::unique_ptr<TForm1> form;
};
