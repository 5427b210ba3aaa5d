#pragma once

#include "MainWindow.h"

#include <belvane/locations.h>
#include <belvane/peaks.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>
#include <memory>
#include <string>

// What the main window keeps of the core's: the per-bin arrays, the
// monitor list, the scan file's level texts (reused between sweeps), and the
// settings without a control (colours, the dB range); the other members of
// `values` are not used, the controls hold those settings. Then where files
// go: the places of this run, rtl_power's private working folder in
// installed mode (removed with the window), and the folder the file dialogs
// used last.
struct MainWindow::State {
    belvane::SweepArrays arrays;
    belvane::MonitorList monitorList;
    belvane::LevelTexts levelTexts;
    belvane::ScanSettings values;
    belvane::Locations locations;
    std::unique_ptr<belvane::PrivateFolder> workFolder;
    std::string lastFolder;
};
