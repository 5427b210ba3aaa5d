#include <belvane/error.h>
#include <belvane/process.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace belvane {
namespace {

// Poll interval while the started program runs, milliseconds.
constexpr int kPollMilliseconds = 5;
// Longest error-output line kept for the failure message.
constexpr std::size_t kMaxErrorLine = 1024;

std::string SystemReason(int error) {
    return std::strerror(error);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Keeps the last non-blank line of a program's error output, and the last
// one that is no report line.
class LastLine {
public:
    explicit LastLine(const ReportLineFilter& isReportLine) : m_isReportLine(isReportLine) {}

    void feed(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n' || c == '\r') {
                finishLine();
            } else if (m_current.size() < kMaxErrorLine) {
                m_current += c;
            }
        }
    }
    std::string result() {
        finishLine();
        return m_lastTelling.empty() ? m_last : m_lastTelling;
    }

private:
    void finishLine() {
        if (m_current.find_first_not_of(" \t") != std::string::npos) {
            m_last = m_current;
            if (!m_isReportLine || !m_isReportLine(m_current)) {
                m_lastTelling = m_current;
            }
        }
        m_current.clear();
    }
    const ReportLineFilter& m_isReportLine;
    std::string m_current;
    std::string m_last;
    std::string m_lastTelling;
};

// Reads what is available without blocking; returns false at end of output.
bool Drain(int fd, LastLine& lastLine) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            lastLine.feed(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

class PosixLauncher final : public ProcessLauncher {
public:
    void runAndWait(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingFolder, const PumpFunction& pump,
                    const ReportLineFilter& isReportLine) override;
};

// Owns a descriptor for the duration of a start.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

void PosixLauncher::runAndWait(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& workingFolder, const PumpFunction& pump,
                               const ReportLineFilter& isReportLine) {
    const auto startError = [&program](int error) {
        return Error("Cannot start \"" + program + "\". " + SystemReason(error));
    };

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw startError(errno);
    }
    Fd readEnd{pipeFds[0]};
    Fd writeEnd{pipeFds[1]};

    // The child: stdin and stdout on the null device, stderr into the pipe,
    // every other descriptor closed, the program folder as current
    // directory, a session of its own (no terminal).
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    int rc = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 2);
    }
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    if (rc == 0 && !workingFolder.empty()) {
        rc = ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    if (rc == 0) {
        rc = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF);
    }
    sigset_t signals;
    if (rc == 0) {
        sigemptyset(&signals);
        rc = ::posix_spawnattr_setsigmask(&attributes, &signals);
    }
    if (rc == 0) {
        // Signals the caller ignores (SIGPIPE in many programs) get their default back.
        sigemptyset(&signals);
        sigaddset(&signals, SIGPIPE);
        rc = ::posix_spawnattr_setsigdefault(&attributes, &signals);
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (rc == 0) {
        rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        throw startError(rc);
    }
    ::close(writeEnd.fd);
    writeEnd.fd = -1;

    LastLine lastLine(isReportLine);
    bool outputOpen = true;
    int status = 0;
    for (;;) {
        if (outputOpen) {
            pollfd waitFor{readEnd.fd, POLLIN, 0};
            ::poll(&waitFor, 1, kPollMilliseconds);
            outputOpen = Drain(readEnd.fd, lastLine);
        } else {
            ::usleep(kPollMilliseconds * 1000);
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw Error("Cannot wait for \"" + program + "\". " + SystemReason(errno));
        }
        if (pump) {
            pump();
        }
    }
    if (outputOpen) {
        Drain(readEnd.fd, lastLine);
    }

    std::string message;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        message = "\"" + program + "\" exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        message = "\"" + program + "\" was ended by signal " + std::to_string(signal) +
                  (name != nullptr ? std::string(" (") + name + ")" : std::string());
    } else {
        return;
    }
    const std::string line = lastLine.result();
    if (!line.empty()) {
        message += ": " + line;
    }
    throw Error(message);
}

} // namespace

void RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& workingFolder, const PumpFunction& pump,
                const ReportLineFilter& isReportLine) {
    PosixLauncher launcher;
    launcher.runAndWait(program, arguments, workingFolder, pump, isReportLine);
}

bool IsRtlPowerReportLine(std::string_view line) {
    // What rtl_power prints about the planned sweep on every run, after it
    // has read its options (and so after a receiver it could not find).
    static constexpr std::string_view kReportPrefixes[] = {
        "Number of frequency hops:", "Dongle bandwidth:", "Downsampling by:", "Cropping by:",
        "Total FFT bins:",           "Logged FFT bins:",  "FFT bin size:",    "Buffer size:",
        "Reporting every "};
    for (const std::string_view prefix : kReportPrefixes) {
        if (line.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

std::string ResolveRtlPower(const std::string& programFolder) {
    const std::string beside = programFolder + kRtlPowerName;
    if (IsExecutableFile(beside)) {
        return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty entry and a relative one would depend on the current
        // directory; only absolute folders are searched.
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        if (folder.back() != '/') {
            folder += '/';
        }
        const std::string candidate = folder + kRtlPowerName;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return kRtlPowerName;
}

void RunRtlPower(const std::string& programFolder, const std::vector<std::string>& arguments,
                 const PumpFunction& pump, ProcessLauncher* launcher) {
    // rtl_power leaves an old scan.csv untouched when it fails, so the old
    // file goes first: a failed run can then never show stale levels as new.
    const std::string scanFile = programFolder + "scan.csv";
    if (::unlink(scanFile.c_str()) != 0 && errno != ENOENT) {
        throw Error("Cannot delete file \"" + scanFile + "\". " + SystemReason(errno));
    }
    const std::string program = ResolveRtlPower(programFolder);
    PosixLauncher platformLauncher;
    ProcessLauncher& run = launcher != nullptr ? *launcher : platformLauncher;
    run.runAndWait(program, arguments, programFolder, pump, IsRtlPowerReportLine);
}

} // namespace belvane
