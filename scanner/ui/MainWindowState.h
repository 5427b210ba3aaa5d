#pragma once

#include "MainWindow.h"

#include <belvane/peaks.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>

// What the main window keeps of the core's: the per-bin arrays, the
// monitor list, the scan file's level texts (reused between sweeps), and the
// settings without a control (colours, the dB range); the other members of
// `values` are not used, the controls hold those settings.
struct MainWindow::State {
    belvane::SweepArrays arrays;
    belvane::MonitorList monitorList;
    belvane::LevelTexts levelTexts;
    belvane::ScanSettings values;
};
