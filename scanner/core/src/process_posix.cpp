#include <algorithm>
#include <belvane/device_advice.h>
#include <belvane/error.h>
#include <belvane/process.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h> // environ, with _GNU_SOURCE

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

// Gathers a program's error output: its distinct non-blank lines (bounded)
// and the last one, and the last that is no report line.
class ErrorOutput {
public:
    explicit ErrorOutput(const ReportLineFilter& isReportLine) : m_isReportLine(isReportLine) {}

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
    // Moves what was gathered into `result`, whose end is known. A report
    // line says nothing about why a signal ended the program ("Exact sample
    // rate is: ... Hz" is no reason), so it is quoted only beside an exit
    // status.
    void finish(RunResult& result) {
        finishLine();
        result.lastLine = m_lastTelling.empty() && result.signal == 0 ? m_last : m_lastTelling;
        result.errorLines = std::move(m_first);
        result.errorLines.insert(result.errorLines.end(), m_latest.begin(), m_latest.end());
    }

private:
    void finishLine() {
        if (m_current.find_first_not_of(" \t") != std::string::npos) {
            m_last = m_current;
            if (!m_isReportLine || !m_isReportLine(m_current)) {
                m_lastTelling = m_current;
            }
            keep();
        }
        m_current.clear();
    }
    // rtl_power repeats its few lines once per hop: each is kept once. A
    // cause comes early and its consequences late, so the first lines stay
    // and the latest ones after them.
    void keep() {
        if (std::find(m_first.begin(), m_first.end(), m_current) != m_first.end()) {
            return;
        }
        const auto seen = std::find(m_latest.begin(), m_latest.end(), m_current);
        if (seen != m_latest.end()) {
            m_latest.erase(seen);
        } else if (m_first.size() < kKeptFirst) {
            m_first.push_back(m_current);
            return;
        } else if (m_latest.size() == kMaxErrorLines - kKeptFirst) {
            m_latest.pop_front();
        }
        m_latest.push_back(m_current);
    }

    static constexpr std::size_t kKeptFirst = kMaxErrorLines / 2;
    const ReportLineFilter& m_isReportLine;
    std::string m_current;
    std::string m_last;
    std::string m_lastTelling;
    std::vector<std::string> m_first;
    std::deque<std::string> m_latest;
};

// Reads what is available without blocking; returns false at end of output.
bool Drain(int fd, ErrorOutput& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.feed(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// A started program until it is reaped. Its pid stays reserved until then,
// so signalling its process group can never reach an unrelated one. If the
// caller unwinds (an error from the pump), the destructor kills the group and
// reaps the leader, so no program outlives its run.
class Child {
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child() {
        if (m_pid > 0) {
            signalGroup(SIGKILL);
            reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True once the program has ended (it stays a zombie until reap()).
    bool ended() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == m_pid;
    }

    void signalGroup(int signal) const {
        // The group exists from the program's setsid() on; right after the
        // fork only the pid does.
        if (::kill(-m_pid, signal) != 0) {
            ::kill(m_pid, signal);
        }
    }

    // Waits for the program to end and returns its wait status.
    int reap() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid;
};

// Blocks every signal of the calling thread for the time of a start, so
// that no handler of the caller runs in the child (on the caller's memory)
// before the child has reset them.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_old);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_old;
};

// Everything the child of a start reads, made by the caller before the
// clone. The child runs in the caller's memory: it must not allocate, and
// whatever a library call of the child reads or writes through a pointer is
// here, in the caller's frame, not on the child's own stack (a sanitizer
// checks such ranges against a record of memory the child's stack is not
// known to).
struct StartPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* workingFolder; // null: the caller's
    int errorFd;               // becomes the child's stderr
    int statusFd;              // gets the child's errno when the start fails
    pid_t parent;
    rlim_t descriptorLimit; // where closing one by one stops (kernels before 5.9)
    struct sigaction defaultAction;
    sigset_t noSignals;
    int error; // the errno written to statusFd
};

// The functions the child runs (down to StartChild) are not instrumented for
// AddressSanitizer: their stack frames would be marked in its record of the
// caller's memory and never unmarked, as the child ends in execve or _exit.

// Closes every descriptor from `first` on but `keep`.
__attribute__((no_sanitize("address"))) void CloseDescriptorsFrom(int first, int keep,
                                                                  rlim_t limit) {
    if (keep > first) {
        ::close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0);
    }
    if (::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0) {
        // Kernels before 5.9: close them one by one.
        for (rlim_t fd = static_cast<rlim_t>(keep) + 1; fd < limit; ++fd) {
            ::close(static_cast<int>(fd));
        }
    }
}

// The child's side of a start, between clone and exec: only calls that are
// safe in a child that shares the caller's memory. On failure it writes its
// errno into statusFd (closed on exec, so the caller reads nothing on
// success).
[[noreturn]] __attribute__((no_sanitize("address"))) void ReportStartFailure(StartPlan& plan) {
    plan.error = errno;
    const ssize_t ignored = ::write(plan.statusFd, &plan.error, sizeof plan.error);
    static_cast<void>(ignored);
    ::_exit(127);
}

[[noreturn]] __attribute__((no_sanitize("address"))) void ExecChild(StartPlan& plan) {
    // SIGKILL when the thread that started it ends, whatever way. Should the
    // parent already have gone before this took effect, nobody will read the
    // sweep: getppid() then names another process, and the child gives up.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        ReportStartFailure(plan);
    }
    if (::getppid() != plan.parent) {
        ::_exit(127);
    }
    // Without CLONE_SIGHAND the child has its own copy of the dispositions:
    // these changes do not reach the caller.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &plan.defaultAction, nullptr);
        }
    }
    // A session of its own: no terminal, and a process group that can be
    // signalled as a whole.
    if (::setsid() < 0) {
        ReportStartFailure(plan);
    }
    const int nullIn = ::open("/dev/null", O_RDONLY);
    const int nullOut = ::open("/dev/null", O_WRONLY);
    if (nullIn < 0 || nullOut < 0 || ::dup2(nullIn, 0) < 0 || ::dup2(nullOut, 1) < 0 ||
        ::dup2(plan.errorFd, 2) < 0) {
        ReportStartFailure(plan);
    }
    CloseDescriptorsFrom(3, plan.statusFd, plan.descriptorLimit);
    if (plan.workingFolder != nullptr && ::chdir(plan.workingFolder) != 0) {
        ReportStartFailure(plan);
    }
    ::sigprocmask(SIG_SETMASK, &plan.noSignals, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    ReportStartFailure(plan);
}

__attribute__((no_sanitize("address"))) int StartChild(void* plan) {
    ExecChild(*static_cast<StartPlan*>(plan));
}

// The child's stack: mapped for one start, with a guard page below it, so
// that an overflow ends the child instead of writing into the caller's
// memory.
class ChildStack {
public:
    ChildStack() {
        void* mapped = ::mmap(nullptr, kGuardBytes + kStackBytes, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) {
            return;
        }
        m_base = static_cast<char*>(mapped);
        if (::mprotect(m_base + kGuardBytes, kStackBytes, PROT_READ | PROT_WRITE) != 0) {
            const int error = errno;
            ::munmap(m_base, kGuardBytes + kStackBytes);
            m_base = nullptr;
            errno = error;
        }
    }
    ~ChildStack() {
        if (m_base != nullptr) {
            ::munmap(m_base, kGuardBytes + kStackBytes);
        }
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;

    // Null when it could not be mapped (errno says why).
    bool mapped() const { return m_base != nullptr; }
    // The stack grows down from here, as on every architecture Debian
    // releases for.
    void* top() const { return m_base + kGuardBytes + kStackBytes; }

private:
    // The child's calls need a few KB; the C library's interposers of a
    // sanitizer build somewhat more. Pages it never touches cost nothing.
    static constexpr std::size_t kStackBytes = 128 * 1024;
    static constexpr std::size_t kGuardBytes = 4096;
    char* m_base = nullptr;
};

// Starts the child for `plan`: a clone of the calling thread that shares its
// memory (CLONE_VM) instead of copying its page tables as fork() does, which
// in the window program, hundreds of MB large, cost milliseconds per sweep
// (the copy, and then a fault on the first write to every page). With
// CLONE_VFORK the calling thread is suspended until the child has called
// execve or _exit, so the plan and the stack stay valid for as long as the
// child needs them and nothing the child writes (errno) is read meanwhile.
// The caller's other threads (the windows have several) keep running, which
// is safe because the child touches none of their data: it reads only the
// plan and the strings it points to, which the suspended thread owns; it
// does not allocate, so it takes no lock another thread may hold; the
// environment is a copy of the pointer array, so a setenv() of another
// thread cannot move it away; the descriptor table, the current folder and
// the signal dispositions are the child's own copies (no CLONE_FILES,
// CLONE_FS or CLONE_SIGHAND), and process-directed signals go to the caller,
// not to the child, which is a process of its own. Returns the child's pid,
// or -1 with errno set.
pid_t StartSharingMemory(StartPlan& plan) {
    const ChildStack stack;
    if (!stack.mapped()) {
        return -1;
    }
    pid_t pid = -1;
    int error = 0;
    {
        const SignalsBlocked blocked;
        pid = ::clone(StartChild, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
        error = errno;
    }
    errno = error;
    return pid;
}

class PosixLauncher final : public ProcessLauncher {
public:
    RunResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, const RunControl& control,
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
    void close() {
        ::close(fd);
        fd = -1;
    }
};

RunResult PosixLauncher::run(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& workingFolder, const RunControl& control,
                             const ReportLineFilter& isReportLine) {
    const auto startError = [&program](int error) {
        return Error("Cannot start \"" + program + "\". " + SystemReason(error));
    };

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw startError(errno);
    }
    Fd readEnd{errorPipe[0]};
    Fd writeEnd{errorPipe[1]};
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        throw startError(errno);
    }
    Fd statusRead{statusPipe[0]};
    Fd statusWrite{statusPipe[1]};

    // Everything the child needs is made before the clone: it must not
    // allocate.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        envp.push_back(*variable);
    }
    envp.push_back(nullptr);
    StartPlan plan{};
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.workingFolder = workingFolder.empty() ? nullptr : workingFolder.c_str();
    plan.errorFd = writeEnd.fd;
    plan.statusFd = statusWrite.fd;
    plan.parent = ::getpid();
    struct rlimit limit {};
    plan.descriptorLimit =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur
                                                                                   : 65536;
    plan.defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&plan.noSignals);

    const pid_t pid = StartSharingMemory(plan);
    if (pid < 0) {
        throw startError(errno);
    }
    Child child(pid);
    writeEnd.close();
    statusWrite.close();
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(statusRead.fd, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        child.reap();
        throw startError(childError);
    }
    // Readable once the program has ended. Its error output closes a moment
    // before it can be reaped, so without this the end would be seen only
    // after another wait of kPollMilliseconds. Where the kernel has no pidfd
    // (before 5.3), poll() passes over the -1 and the end is seen that much
    // later. (glibc 2.36 declares pidfd_open without C linkage for C++,
    // hence the plain system call.)
    Fd endFd{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U))};

    using Clock = std::chrono::steady_clock;
    ErrorOutput output(isReportLine);
    bool outputOpen = true;
    std::optional<Clock::time_point> stopAsked;
    int signalSent = 0;
    for (;;) {
        pollfd waitFor[] = {{outputOpen ? readEnd.fd : -1, POLLIN, 0}, {endFd.fd, POLLIN, 0}};
        ::poll(waitFor, 2, kPollMilliseconds);
        if (outputOpen) {
            outputOpen = Drain(readEnd.fd, output);
        }
        if (child.ended()) {
            break;
        }
        if (control.pump) {
            control.pump();
        }
        if (!stopAsked && control.stopRequested && control.stopRequested()) {
            stopAsked = Clock::now();
        }
        if (stopAsked) {
            const auto waited = Clock::now() - *stopAsked;
            if (signalSent == 0 && waited >= control.grace.finish) {
                child.signalGroup(SIGTERM);
                signalSent = SIGTERM;
            } else if (signalSent == SIGTERM &&
                       waited >= control.grace.finish + control.grace.terminate) {
                child.signalGroup(SIGKILL);
                signalSent = SIGKILL;
            }
        }
    }
    // Whatever the program started and left behind in its group goes with
    // it; its pid, still unreaped, keeps the group's id from being reused.
    child.signalGroup(SIGKILL);
    const int status = child.reap();
    if (outputOpen) {
        Drain(readEnd.fd, output);
    }
    RunResult result;
    if (signalSent != 0) {
        result.end = signalSent == SIGTERM ? RunEnd::Terminated : RunEnd::Killed;
    } else if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    output.finish(result);
    return result;
}

} // namespace

std::string ExitFailureMessage(const std::string& program, const RunResult& result,
                               std::string_view line) {
    std::string message;
    if (result.signal != 0) {
        const char* name = ::strsignal(result.signal);
        message = "\"" + program + "\" was ended by signal " + std::to_string(result.signal) +
                  (name != nullptr ? std::string(" (") + name + ")" : std::string());
    } else {
        message = "\"" + program + "\" exited with status " + std::to_string(result.exitStatus);
    }
    if (!line.empty()) {
        message += ": ";
        message += line;
    }
    return message;
}

RunEnd ProcessLauncher::runAndWait(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::string& workingFolder, const RunControl& control,
                                   const ReportLineFilter& isReportLine) {
    const RunResult result = run(program, arguments, workingFolder, control, isReportLine);
    if (result.failed()) {
        throw Error(ExitFailureMessage(program, result, result.lastLine));
    }
    return result.end;
}

RunEnd RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, const RunControl& control,
                  const ReportLineFilter& isReportLine) {
    PosixLauncher launcher;
    return launcher.runAndWait(program, arguments, workingFolder, control, isReportLine);
}

bool IsRtlPowerReportLine(std::string_view line) {
    // What rtl_power prints about the planned sweep on every run, after it
    // has read its options (and so after a receiver it could not find).
    // Then, once it has a receiver, what it and librtlsdr say on the way
    // (a run ended by a signal must not quote these as its reason).
    static constexpr std::string_view kReportPrefixes[] = {"Number of frequency hops:",
                                                           "Dongle bandwidth:",
                                                           "Downsampling by:",
                                                           "Cropping by:",
                                                           "Total FFT bins:",
                                                           "Logged FFT bins:",
                                                           "FFT bin size:",
                                                           "Buffer size:",
                                                           "Reporting every ",
                                                           "Using device ",
                                                           "Tuner gain set to ",
                                                           "Exact sample rate is:",
                                                           "Signal caught",
                                                           "User cancel, exiting"};
    for (const std::string_view prefix : kReportPrefixes) {
        if (line.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

std::string ResolveTool(const std::string& toolFolder, std::string_view name) {
    if (!toolFolder.empty()) {
        std::string beside = toolFolder + std::string(name);
        if (IsExecutableFile(beside)) {
            return beside;
        }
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
        std::string candidate = folder + std::string(name);
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::string(name);
}

std::string ResolveRtlPower(const std::string& toolFolder) {
    return ResolveTool(toolFolder, kRtlPowerName);
}

RunEnd RunSweepTool(const ToolSite& site, std::string_view toolName,
                    const std::vector<std::string>& arguments, const RunControl& control,
                    const ReportLineFilter& isReportLine, ProcessLauncher* launcher) {
    // The tools leave an old scan.csv untouched when they fail, so the old
    // file goes first: a failed run can then never show stale levels as new.
    const std::string scanFile = site.workFolder + "scan.csv";
    if (::unlink(scanFile.c_str()) != 0 && errno != ENOENT) {
        throw Error("Cannot delete file \"" + scanFile + "\". " + SystemReason(errno));
    }
    const std::string program = ResolveTool(site.toolFolder, toolName);
    if (program == toolName) {
        // Found nowhere: starting it by name fails in the same way.
        throw Error("Cannot start \"" + program + "\". " + SystemReason(ENOENT) + "\n" +
                    MissingToolAdvice(toolName));
    }
    PosixLauncher platformLauncher;
    ProcessLauncher& launch = launcher != nullptr ? *launcher : platformLauncher;
    const RunResult result = launch.run(program, arguments, site.workFolder, control, isReportLine);
    if (result.end != RunEnd::Finished) {
        // rtl_power finishes its pass on SIGTERM: whatever it wrote of the
        // stopped sweep goes, so no partial file is left or read.
        ::unlink(scanFile.c_str());
        return result.end;
    }
    const AdviceContext context{DemoAvailable(site.toolFolder)};
    if (const std::optional<std::string> failure =
            ToolFailureMessage(toolName, program, result, context)) {
        // A receiver that was pulled out or fell behind still leaves a file
        // of stale or -inf levels.
        ::unlink(scanFile.c_str());
        throw Error(*failure);
    }
    return RunEnd::Finished;
}

RunEnd RunRtlPower(const ToolSite& site, const std::vector<std::string>& arguments,
                   const RunControl& control, ProcessLauncher* launcher) {
    return RunSweepTool(site, kRtlPowerName, arguments, control, IsRtlPowerReportLine, launcher);
}

void RunRtlPower(const ToolSite& site, const std::vector<std::string>& arguments,
                 const PumpFunction& pump, ProcessLauncher* launcher) {
    RunRtlPower(site, arguments, RunControl{pump, {}, {}}, launcher);
}

} // namespace belvane
