// Stands in for a program folder's sweep tool in the program benchmark: runs
// the tool's launcher beside it (<own path>.launcher) with the same
// arguments and error output, then notes when the launcher started and
// ended (<own path>.start and .end, seconds since the epoch), so that the
// benchmark can tell the tool's time from belvane's. It costs one small
// process start and a spawn; a shell script that runs `date` twice costs
// several process starts, which the benchmark would count as belvane's.
// Only the C library: no C++ runtime to load.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WriteTime(const char* self, const char* suffix, const timespec& time) {
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s%s", self, suffix) >= static_cast<int>(sizeof path)) {
        return false;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "%lld.%09ld\n", static_cast<long long>(time.tv_sec), time.tv_nsec);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 1) {
        return 127;
    }
    const char* self = argv[0];
    char launcher[4096];
    if (std::snprintf(launcher, sizeof launcher, "%s.launcher", self) >=
        static_cast<int>(sizeof launcher)) {
        return 127;
    }
    timespec start{};
    timespec end{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    argv[0] = launcher;
    pid_t pid = 0;
    if (::posix_spawn(&pid, launcher, nullptr, nullptr, argv, environ) != 0) {
        return 127;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::clock_gettime(CLOCK_REALTIME, &end);
    if (!WriteTime(self, ".start", start) || !WriteTime(self, ".end", end)) {
        return 126;
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
