// Runs the system's rtl_power with the virtual receiver and reads the
// scan.csv it writes. Shared by the end-to-end tests and the benchmark.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vr {

struct ProcessResult {
    int exitCode = -1;     // -1 when the process did not exit normally
    std::string output;    // standard output and standard error, interleaved
    double cpuSeconds = 0; // user and system time of the process
};

// Runs argv[0] (a path) in cwd with the caller's environment, in which every
// VIRTUAL_RECEIVER_* variable is dropped and the given ones are set.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const std::filesystem::path& cwd);

// rtl_power with LD_LIBRARY_PATH=libDir and LD_BIND_NOW=1, so that a missing
// entry point fails at start rather than when first called.
ProcessResult runRtlPower(const std::string& rtlPower, const std::string& libDir,
                          const std::vector<std::string>& args,
                          std::vector<std::pair<std::string, std::string>> env,
                          const std::filesystem::path& cwd);

struct Hop {
    std::string date, time;
    double lowHz = 0, highHz = 0, stepHz = 0;
    long samples = 0;
    std::vector<double> levels;
};

// One Hop per line of an rtl_power CSV file; throws on a malformed line.
std::vector<Hop> readScanCsv(const std::filesystem::path& file);

} // namespace vr
