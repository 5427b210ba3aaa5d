#pragma once

#include "MainWindow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <belvane/locations.h>
#include <belvane/peaks.h>
#include <belvane/recording.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>
#include <memory>
#include <string>

// Name filters of the export, recording and replay dialogs.
inline constexpr const char* kCsvFilter = "CSV files (*.csv)";
inline constexpr const char* kFrequencyListFilter = "Frequency list (*.txt)";

// A replay in progress: the recording and the sweep due next.
struct MainWindow::Replay {
    explicit Replay(const QString& file) : reader(file.toStdString()) {}

    belvane::RecordingReader reader;
    QString name;         // the file's name, for the status bar
    std::size_t next = 0; // index of the sweep due next
    bool paused = false;  // by START/STOP
    QElapsedTimer shown;  // since the latest sweep began to show
};

// What the main window keeps of the core's: the per-bin arrays, the
// monitor list, the scan file's level texts (reused between sweeps), and the
// settings without a control (colours, the dB range); the other members of
// `values` are not used, the controls hold those settings. Then where files
// go: the places of this run, rtl_power's private working folder in
// installed mode (removed with the window), and the folder the file dialogs
// used last. A recording and a replay live here while they run.
struct MainWindow::State {
    belvane::SweepArrays arrays;
    belvane::MonitorList monitorList;
    belvane::LevelTexts levelTexts;
    belvane::ScanSettings values;
    belvane::Locations locations;
    std::unique_ptr<belvane::PrivateFolder> workFolder;
    std::string lastFolder;
    std::unique_ptr<belvane::RecordingWriter> recording;
    std::unique_ptr<Replay> replay;
    // Single shot: the replay's next sweep is due (at once, or when as much
    // time has passed as between the two sweeps' recorded times). It
    // outlives every replay, so ending one from its own timeout is safe.
    QTimer replayTimer;
};
