// The main window's scan export, recording of sweeps and replay of
// recordings. The file formats and the reading and writing are the core's;
// this maps them onto the menu, the dialogs, the button and the status bar.
#include "HandlerBoundary.h"
#include "MainWindow.h"
#include "MainWindowState.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>
#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/scan_export.h>
#include <climits>
#include <cmath>
#include <span>

// ------------------------------------------------------------------ export

bool MainWindow::levelsExist() const {
    return m_state->arrays.HighIndex >= 0;
}

// Held maximums exist once a sweep has raised them above the level a reset
// leaves (a start, a scan setting changed); until the next sweep after a
// reset the maximums shown are the earlier ones, which still exist.
bool MainWindow::maximumsExist() const {
    const belvane::SweepArrays& arrays = m_state->arrays;
    const auto bins = static_cast<std::ptrdiff_t>(arrays.HighIndex) + 1;
    return bins > 0 && std::any_of(arrays.MaxLevels.begin(), arrays.MaxLevels.begin() + bins,
                                   [](double level) { return level != belvane::kResetMaxLevel; });
}

void MainWindow::ExportLevelsClick() {
    exportScan(false);
}

void MainWindow::ExportMaximumsClick() {
    exportScan(true);
}

// The dialog offers the scan (levels or maximums, by the item chosen) and
// the monitor's frequency list; the file is replaced whole or not at all.
void MainWindow::exportScan(bool maximums) {
    // A name typed without extension gets the one of the filter chosen.
    const auto suffixFor = [](const QString& filter) {
        return filter == QLatin1String(kFrequencyListFilter) ? "txt" : "csv";
    };
    const FileChoice choice = chooseFile(FileDialogKind::Export, [&](QFileDialog& dialog) {
        if (!m_exportFilter.isEmpty()) {
            dialog.selectNameFilter(m_exportFilter);
        }
        dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                Guarded([&dialog, suffixFor](const QString& filter) {
                    dialog.setDefaultSuffix(suffixFor(filter));
                }));
    });
    m_exportFilter = choice.filter;
    const QString& file = choice.file;
    if (file.isEmpty()) {
        return;
    }
    std::string content;
    QString what;
    if (choice.filter == QLatin1String(kFrequencyListFilter)) {
        content = belvane::FormatFrequencyList(m_state->monitorList.entries());
        what = "Frequency list";
    } else {
        const belvane::SweepArrays& arrays = m_state->arrays;
        const auto bins = static_cast<std::size_t>(std::max(0, arrays.HighIndex + 1));
        const std::vector<double>& levels = maximums ? arrays.MaxLevels : arrays.Levels;
        content = belvane::FormatScanExport(std::span(arrays.BinFrequencies.data(), bins),
                                            std::span(levels.data(), bins));
        what = maximums ? "Maximums" : "Levels";
    }
    belvane::WriteFileOrRaise(file.toStdString(), content);
    ShowStatus(what + " saved to " + QFileInfo(file).fileName());
}

// --------------------------------------------------------------- recording

bool MainWindow::recording() const {
    return m_state->recording != nullptr;
}

// Checked while recording; chosen again, it stops.
void MainWindow::RecordSweepsClick() {
    if (m_state->recording) {
        stopRecording();
        return;
    }
    auto* item = findChild<QAction*>("RecordSweeps1");
    item->setChecked(false);
    const QString file = chooseFile(FileDialogKind::Record).file;
    if (file.isEmpty()) {
        return;
    }
    m_state->recording = std::make_unique<belvane::RecordingWriter>(file.toStdString());
    item->setChecked(true);
}

void MainWindow::stopRecording() {
    m_state->recording.reset();
    findChild<QAction*>("RecordSweeps1")->setChecked(false);
}

// A live sweep that was shown goes into the recording as rtl_power wrote
// it. A failed write ends the recording, not the scan: its message is shown
// and the sweeps go on.
void MainWindow::recordSweep(const std::string& scanFile) {
    if (!RunHandler([&] { m_state->recording->appendSweepFile(scanFile); })) {
        stopRecording();
    }
}

// ------------------------------------------------------------------ replay

bool MainWindow::replaying() const {
    return m_state->replay != nullptr;
}

bool MainWindow::replayPaused() const {
    return m_state->replay && m_state->replay->paused;
}

// Checked while a replay runs or is paused; chosen again, it ends it.
void MainWindow::ReplayRecordingClick() {
    if (m_state->replay) {
        endReplay();
        ShowStatus("Ready...");
        return;
    }
    findChild<QAction*>("ReplayRecording1")->setChecked(false);
    const QString file = chooseFile(FileDialogKind::Replay).file;
    if (!file.isEmpty()) {
        StartReplay(file);
    }
}

void MainWindow::StartReplay(const QString& file) {
    // Read first: a file that is no recording changes nothing.
    auto replay = std::make_unique<Replay>(file);
    endReplay();
    replay->name = QFileInfo(file).fileName();
    m_state->replay = std::move(replay);
    // A scan in progress ends after its current sweep, which the replay
    // waits for; no rtl_power starts while it plays.
    m_scanRunning = false;
    m_startStop->setText("STOP");
    findChild<QAction*>("ReplayRecording1")->setChecked(true);
    m_state->replayTimer.start(0);
}

void MainWindow::pauseReplay(bool paused) {
    m_state->replay->paused = paused;
    m_startStop->setText(paused ? "START" : "STOP");
    if (paused) {
        m_state->replayTimer.stop();
    } else {
        m_state->replayTimer.start(0);
    }
}

void MainWindow::endReplay() {
    m_state->replayTimer.stop();
    if (!m_state->replay) {
        return;
    }
    m_state->replay.reset();
    m_startStop->setText(m_scanRunning ? "STOP" : "START");
    findChild<QAction*>("ReplayRecording1")->setChecked(false);
}

// One recorded sweep through the steps of a live one. Any failure ends the
// replay; the boundary shows its message, which names the file and the
// sweep.
void MainWindow::ReplayNextSweep() {
    if (!m_state->replay || m_state->replay->paused) {
        return;
    }
    if (m_loopActive) {
        // The live sweep that was running when the replay began.
        m_state->replayTimer.start(20);
        return;
    }
    Replay& replay = *m_state->replay;
    replay.shown.start();
    const std::size_t index = replay.next;
    const std::size_t count = replay.reader.sweepCount();
    auto ending = qScopeGuard([this] { endReplay(); });

    // Held maximums start afresh as at a start; here, not when the replay
    // began, so a live sweep that finished meanwhile does not use the reset.
    if (index == 0) {
        m_state->arrays.ResetMaxPending = true;
    }
    const int highIndex = replay.reader.readSweep(index, m_state->levelTexts);
    // The range fields show what is replayed: the chart, the waterfall's
    // read-out and picture names follow them, and a range that changes
    // resets the held maximums as between live sweeps.
    const belvane::SweepRequest range =
        belvane::RecordingReader::CoveredRange(replay.reader.sweep(index));
    findChild<QDoubleSpinBox*>("FromMHZ")->setValue(static_cast<double>(range.fromHz));
    findChild<QDoubleSpinBox*>("TillMHZ")->setValue(static_cast<double>(range.tillHz));
    ++m_sweepCount;
    ShowStatus(QString("Replaying %1: sweep %2 of %3").arg(replay.name).arg(index + 1).arg(count));
    try {
        ShowSweep(highIndex, currentSettings());
    } catch (const belvane::Error& error) {
        replay.reader.raise(index, error.what());
    }
    ending.dismiss();
    ++replay.next;
    const bool last = replay.next == count;
    if (last) {
        endReplay();
        ShowStatus("Ready...");
    }
    emit SweepDone();
    if (!last && m_state->replay && !m_state->replay->paused) {
        scheduleNextSweep();
    }
}

// As recorded: the next sweep shows when as much time has passed since the
// latest one began to show as lies between their recorded times (at once
// when the times are missing or go back). As fast as possible: at once,
// one sweep per pass of the event loop, so the window stays responsive.
void MainWindow::scheduleNextSweep() {
    const Replay& replay = *m_state->replay;
    double waitMs = 0.0;
    if (findChild<QAction*>("ReplayAsRecorded")->isChecked() && replay.next > 0) {
        const std::optional<double>& before = replay.reader.sweep(replay.next - 1).seconds;
        const std::optional<double>& after = replay.reader.sweep(replay.next).seconds;
        if (before && after && *after > *before) {
            waitMs = (*after - *before) * 1000.0 - static_cast<double>(replay.shown.elapsed());
        }
    }
    m_state->replayTimer.start(
        static_cast<int>(std::clamp(std::round(waitMs), 0.0, 1.0 * INT_MAX)));
}

// A change of speed applies to the sweep that is waiting.
void MainWindow::ReplaySpeedClick() {
    if (m_state->replay && !m_state->replay->paused && m_state->replayTimer.isActive()) {
        scheduleNextSweep();
    }
}
