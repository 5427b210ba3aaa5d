#pragma once

#include <QString>
#include <memory>
#include <optional>

class MainWindow;

// What the command line asks for.
struct StartOptions {
    QString portableFolder; // --portable DIR: portable mode on that folder; empty: none
    QString replayFile;     // --replay FILE: a recording to replay at once (absolute); empty: none
};

// Reads the command line before the application opens a display, so that
// --help and --version work without one (they print to standard output).
// Qt's own options (-platform, -style, ...) pass through to the application.
// Returns nothing when the program is to end at once, with `exitCode` set: 0
// after --help and --version, 2 after an unknown option, a stray argument or
// a --portable folder that is no folder (the reason on standard error).
std::optional<StartOptions> ReadCommandLine(int argc, char** argv, int& exitCode);

// The main window in the mode this start asks for: portable on the
// --portable folder, or on the executable's folder when that holds the
// settings file or an executable rtl_power; else installed, with the user's
// folders (XDG and the desktop's pictures and documents folders). Raises
// belvane::Error as the window's creation does.
std::unique_ptr<MainWindow> CreateMainWindow(const StartOptions& options);
