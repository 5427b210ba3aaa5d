/*
 * Works out where settings, tools, the working folder and the user's files belong, and creates or
 * removes such folders. Environment::FromProcess copies the process environment into a value, and
 * DetectRunMode looks beside the program to choose the layout that PortableLocations or
 * InstalledLocations fills in. PrivateFolderParent picks the place for a PrivateFolder, which
 * deletes its folder when the object goes. Folder paths built here end in '/', so names are
 * appended to them directly.
 */
#include <belvane/error.h>
#include <belvane/hackrf_sweep.h>
#include <belvane/locations.h>
#include <belvane/process.h>
#include <belvane/settings.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace belvane {
namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder the user owns that nobody else may enter: the runtime folder as
// the XDG rules describe it. Anything else (unset, relative, someone else's,
// open to others) is not trusted with the scan file.
bool IsPrivateFolderOfUser(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link fails S_ISDIR even when its target would
    // pass. The mask 077 covers every group and other bit: mode 0700 passes, while 0750 leaves 050
    // and fails.
    return IsAbsolute(path) && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

Environment Environment::FromProcess() {
    Environment environment;
    environment.home = EnvironmentValue("HOME");
    if (environment.home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r also returns 0 for a user without an entry, leaving found null. pw_dir points
        // into buffer, so it is copied before the buffer goes; on failure home stays empty, which
        // ConfigFolder tests for.
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            environment.home = found->pw_dir;
        }
    }
    environment.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    environment.xdgRuntimeDir = EnvironmentValue("XDG_RUNTIME_DIR");
    environment.tmpDir = EnvironmentValue("TMPDIR");
    return environment;
}

std::string SettingsFileName(std::string_view executableName) {
    return std::string(executableName) + ".ini";
}

// programFolder has to end in '/', because names are appended to it as it stands. A settings file
// or one runnable tool beside the program is enough for the portable mode.
RunMode DetectRunMode(const std::string& programFolder, std::string_view settingsName) {
    struct stat info {};
    const std::string settings = programFolder + std::string(settingsName);
    if (::stat(settings.c_str(), &info) == 0) {
        return RunMode::Portable;
    }
    for (const char* name : {kRtlPowerName, kHackrfSweepName}) {
        const std::string tool = programFolder + name;
        // X_OK also succeeds for a folder that may be entered, so S_ISREG keeps a folder with a
        // tool's name from counting.
        if (::stat(tool.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(tool.c_str(), X_OK) == 0) {
            return RunMode::Portable;
        }
    }
    return RunMode::Installed;
}

std::string ConfigFolder(const Environment& environment) {
    // A relative XDG_CONFIG_HOME is treated as unset; only then is a home folder needed.
    if (IsAbsolute(environment.xdgConfigHome)) {
        return WithSlash(environment.xdgConfigHome) + std::string(kAppFolderName) + "/";
    }
    if (environment.home.empty()) {
        throw Error("No folder for the settings: HOME is not set");
    }
    return WithSlash(environment.home) + ".config/" + std::string(kAppFolderName) + "/";
}

const std::string& Locations::folderFor(UserFile kind) const {
    return kind == UserFile::Picture ? picturesFolder : documentsFolder;
}

Locations PortableLocations(const std::string& programFolder, std::string_view settingsName) {
    Locations locations;
    locations.mode = RunMode::Portable;
    locations.programFolder = WithSlash(programFolder);
    locations.settingsFile = locations.programFolder + std::string(settingsName);
    locations.toolFolder = locations.programFolder;
    locations.picturesFolder = locations.programFolder;
    locations.documentsFolder = locations.programFolder;
    return locations;
}

Locations InstalledLocations(const std::string& programFolder, std::string_view settingsName,
                             const Environment& environment, const DesktopFolders& desktop) {
    Locations locations;
    locations.mode = RunMode::Installed;
    locations.programFolder = WithSlash(programFolder);
    locations.settingsFile = ConfigFolder(environment) + std::string(settingsName);
    locations.workFolderParent = PrivateFolderParent(environment);
    const std::string home = WithSlash(environment.home);
    // Pictures get a kAppFolderName subfolder, while documents go straight into the user's folder.
    // Either falls back to home when the desktop names none.
    locations.picturesFolder = WithSlash(desktop.pictures.empty() ? home : desktop.pictures) +
                               std::string(kAppFolderName) + "/";
    locations.documentsFolder = desktop.documents.empty() ? home : WithSlash(desktop.documents);
    return locations;
}

// Creates missing folders from the left: "/a//b" is cut into "", "/a", "/a/" and "/a//b", of which
// the first and third are skipped. The mode applies to new folders only, reduced by the umask.
void MakeFolders(const std::string& folder, mode_t mode) {
    const auto fail = [&folder](int error) {
        return Error("Cannot create folder \"" + folder + "\". " + std::strerror(error));
    };
    std::string path;
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t slash = folder.find('/', start);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        path = folder.substr(0, end);
        start = end + 1;
        if (path.empty() || path.back() == '/') {
            continue; // the root, or a doubled '/'
        }
        // EEXIST is no failure, since parents often exist already and another process may create
        // one meanwhile. It is also reported for a plain file, hence the IsFolder test that
        // follows.
        if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
            throw fail(errno);
        }
        if (!IsFolder(path)) {
            throw fail(ENOTDIR);
        }
    }
}

std::string LoadLastFolder(const std::string& settingsFile) {
    return IniFile::load(settingsFile).readString(kDialogSection, kLastFolderKey, "");
}

void SaveLastFolder(const std::string& settingsFile, const std::string& folder) {
    IniFile file = IniFile::loadForUpdate(settingsFile);
    file.writeString(kDialogSection, kLastFolderKey, folder);
    file.save(settingsFile);
}

std::string DialogStartFolder(const Locations& locations, const std::string& lastFolder) {
    if (locations.mode == RunMode::Portable) {
        return locations.programFolder;
    }
    // The remembered folder may have been deleted or unmounted since it was saved.
    if (IsAbsolute(lastFolder) && IsFolder(lastFolder)) {
        return WithSlash(lastFolder);
    }
    return locations.documentsFolder;
}

std::string PrivateFolderParent(const Environment& environment) {
    if (IsPrivateFolderOfUser(environment.xdgRuntimeDir)) {
        return WithSlash(environment.xdgRuntimeDir);
    }
    return IsAbsolute(environment.tmpDir) ? WithSlash(environment.tmpDir) : "/tmp/";
}

PrivateFolder::PrivateFolder(const std::string& parent) {
    std::string pattern = WithSlash(parent) + std::string(kAppFolderName) + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and replaces the X's in place, so pattern must be
    // writable and afterwards holds the real name. If it fails, the constructor throws and no
    // destructor runs.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw Error("Cannot create a private working folder in \"" + WithSlash(parent) + "\". " +
                    std::strerror(errno));
    }
    m_path = pattern + "/";
}

PrivateFolder::~PrivateFolder() {
    // rtl_power writes nothing but scan.csv here; nobody else can enter.
    if (DIR* folder = ::opendir(m_path.c_str())) {
        // Clears one level only: unlinkat with flag 0 does not remove a subfolder, and rmdir then
        // leaves the non-empty folder in place.
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                ::unlinkat(::dirfd(folder), entry->d_name, 0);
            }
        }
        ::closedir(folder);
    }
    ::rmdir(m_path.c_str());
}

} // namespace belvane
