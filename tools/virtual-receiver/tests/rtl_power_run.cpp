/*
 * Starts a command-line tool as a child process in a controlled environment, captures what it
 * prints along with its exit code and CPU time, and turns the CSV it leaves behind into numbers.
 * The wrappers for a tool on a virtual device only assemble arguments and loader variables; fork,
 * exec, pipe and wait happen in one place. The text helpers work on the captured output or the
 * finished file, so they belong after the run has returned.
 */
#include "rtl_power_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vr {

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const std::filesystem::path& cwd) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("VIRTUAL_RECEIVER_", 0) == 0 || entry.rfind("VIRTUAL_HACKRF_", 0) == 0)
            continue;
        // An inherited entry that env also names is left out, so the child does not see two values
        // for it. The "=" is part of the match: setting HOME does not drop a variable called
        // HOMEPAGE.
        bool overridden = false;
        for (const auto& [name, value] : env)
            overridden = overridden || entry.rfind(name + "=", 0) == 0;
        if (!overridden)
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);

    // The pointers refer into argv and envStrings, so neither may change before execve; envStrings
    // is complete by now because a later push_back could move its strings. Both arrays end in a
    // null pointer, as execve requires.
    std::vector<char*> argvPointers, envPointers;
    for (const auto& a : argv)
        argvPointers.push_back(const_cast<char*>(a.c_str()));
    argvPointers.push_back(nullptr);
    for (const auto& e : envStrings)
        envPointers.push_back(const_cast<char*>(e.c_str()));
    envPointers.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // The chdir comes first, so a relative argv[0] is resolved against cwd. execve returns
        // only on failure, which shows as exit code 127. _exit keeps the forked copy from flushing
        // the parent's buffered output a second time.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(argvPointers[0], argvPointers.data(), envPointers.data());
        _exit(127);
    }
    // The parent must drop its write end: read reports end of file only once no process holds one.
    close(fds[1]);
    ProcessResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    // Waiting comes after the pipe is drained, because a child with more output than the pipe
    // holds would block in write and never exit.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return result;
}

ProcessResult runWithStandIn(const std::string& program, const std::string& libDir,
                             const std::vector<std::string>& args,
                             std::vector<std::pair<std::string, std::string>> env,
                             const std::filesystem::path& cwd) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Added to env, these replace inherited values of the same names instead of extending them.
    env.emplace_back("LD_LIBRARY_PATH", libDir);
    env.emplace_back("LD_BIND_NOW", "1");
    return runProcess(argv, env, cwd);
}

ProcessResult runRtlPower(const std::string& rtlPower, const std::string& libDir,
                          const std::vector<std::string>& args,
                          std::vector<std::pair<std::string, std::string>> env,
                          const std::filesystem::path& cwd) {
    return runWithStandIn(rtlPower, libDir, args, std::move(env), cwd);
}

std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool hasLine(const std::string& output, const std::string& line) {
    const auto lines = outputLines(output);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

double median(std::vector<double> levels) {
    // A partial sort on the function's own copy. With an even count this picks the upper of the
    // two middle values: 1, 2, 3, 4 gives index 2, so 3.
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2),
                     levels.end());
    return levels[levels.size() / 2];
}

std::vector<Hop> readScanCsv(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot open " + file.string());
    std::vector<Hop> hops;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ','))
            fields.push_back(field);
        // Six leading fields and at least one level are required, so a blank line throws too.
        // std::stod skips the space that may follow a comma and throws if no number is found.
        if (fields.size() < 7)
            throw std::runtime_error("short line in " + file.string() + ": " + line);
        Hop hop;
        hop.date = fields[0];
        hop.time = fields[1];
        hop.lowHz = std::stod(fields[2]);
        hop.highHz = std::stod(fields[3]);
        hop.stepHz = std::stod(fields[4]);
        hop.samples = std::stol(fields[5]);
        for (size_t i = 6; i < fields.size(); ++i)
            hop.levels.push_back(std::stod(fields[i]));
        hops.push_back(std::move(hop));
    }
    return hops;
}

} // namespace vr
