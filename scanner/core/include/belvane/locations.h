#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace belvane {

// Where belvane keeps its files. A program folder that holds the settings
// file or an executable rtl_power is portable: everything stays in it, as it
// always has (the build folder, the demo, a copy on a USB stick). Anywhere
// else, as in /usr/bin, belvane is an installed program and uses the user's
// folders.
enum class RunMode {
    Portable,
    Installed,
};

// The environment variables the folder rules read, taken once at start so
// that tests can pass their own.
struct Environment {
    std::string home;          // $HOME, else the home folder of the user's account
    std::string xdgConfigHome; // $XDG_CONFIG_HOME
    std::string xdgRuntimeDir; // $XDG_RUNTIME_DIR
    std::string tmpDir;        // $TMPDIR

    static Environment FromProcess();
};

// Name of belvane's own folder inside the user's configuration and pictures
// folders.
inline constexpr std::string_view kAppFolderName = "belvane";

// The settings file's name for an executable: its name with ".ini"
// ("belvane" -> "belvane.ini").
std::string SettingsFileName(std::string_view executableName);

// Portable when programFolder (ending with '/') holds `settingsName` or an
// executable rtl_power or hackrf_sweep, else installed.
RunMode DetectRunMode(const std::string& programFolder, std::string_view settingsName);

// The folder of the settings in installed mode, ending with '/':
// $XDG_CONFIG_HOME/belvane/ when XDG_CONFIG_HOME is an absolute path (a
// relative one is ignored, as the XDG rules ask), else $HOME/.config/belvane/.
// Raises Error("No folder for the settings: HOME is not set") when there is
// neither.
std::string ConfigFolder(const Environment& environment);

// Kinds of files the user keeps.
enum class UserFile {
    Picture,  // saved spectrum and waterfall pictures
    Document, // presets, monitor lists, exported scans, recordings: where a file dialog starts
};

// Folders the desktop names (the windows take them from QStandardPaths);
// empty when it names none.
struct DesktopFolders {
    std::string pictures;
    std::string documents;
};

// Every place of belvane's files in one mode. All folders end with '/'.
struct Locations {
    RunMode mode = RunMode::Portable;
    std::string programFolder; // the executable's folder, or the folder of --portable
    std::string settingsFile;
    std::string toolFolder; // looked in for rtl_power before PATH; empty: PATH only
    // Where the private working folder of rtl_power is made (installed mode,
    // PrivateFolderParent); empty in portable mode, where rtl_power works in
    // the program folder.
    std::string workFolderParent;
    std::string picturesFolder;
    std::string documentsFolder; // where file dialogs start before one was used

    // The folder where a new file of this kind goes.
    const std::string& folderFor(UserFile kind) const;
};

// Portable mode: the settings file, rtl_power, its scan.csv, pictures and
// the file dialogs all in programFolder.
Locations PortableLocations(const std::string& programFolder, std::string_view settingsName);

// Installed mode: settings in ConfigFolder(environment) + settingsName,
// rtl_power from PATH working in a PrivateFolder under
// PrivateFolderParent(environment), pictures in <pictures>/belvane/, file
// dialogs in the documents folder; a folder the desktop does not name is the
// home folder.
Locations InstalledLocations(const std::string& programFolder, std::string_view settingsName,
                             const Environment& environment, const DesktopFolders& desktop);

// Creates `folder` and every missing folder above it with `mode` (less the
// umask); an existing folder is left as it is. Raises Error("Cannot create
// folder \"<folder>\". <reason>") when one cannot be created or a part of the
// path is no folder.
void MakeFolders(const std::string& folder, mode_t mode);

// Settings section and key of the folder the file dialogs used last: a
// section of its own, so that the keys of [App] keep their order.
inline constexpr std::string_view kDialogSection = "Dialogs";
inline constexpr std::string_view kLastFolderKey = "LastFolder";

// The folder the file dialogs used last, from the settings file; empty when
// it holds none. Reads as LoadSettings does (a missing file is no error).
std::string LoadLastFolder(const std::string& settingsFile);

// Writes the folder into the settings file, keeping everything else in it;
// raises Error("Unable to write to <settingsFile>") as SaveSettings does.
void SaveLastFolder(const std::string& settingsFile, const std::string& folder);

// Where a file dialog starts: the program folder in portable mode; in
// installed mode the folder used last while it still exists, else the
// documents folder.
std::string DialogStartFolder(const Locations& locations, const std::string& lastFolder);

// The folder a private working folder is made in, ending with '/':
// $XDG_RUNTIME_DIR when that is an absolute path to a folder the user owns
// that nobody else may enter, else $TMPDIR (when absolute), else /tmp.
std::string PrivateFolderParent(const Environment& environment);

// A working folder of the user's own for rtl_power, which writes scan.csv
// into its current folder: a new folder "belvane-XXXXXX" in `parent` made by
// mkdtemp (a name nobody can guess beforehand, mode 0700). It is removed with
// the files in it when the object goes (at program end).
class PrivateFolder {
public:
    // Raises Error("Cannot create a private working folder in \"<parent>\".
    // <reason>").
    explicit PrivateFolder(const std::string& parent);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // The folder, ending with '/'.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace belvane
