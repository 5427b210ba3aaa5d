// Runs the system's rtl_power (or hackrf_sweep) on a virtual device and reads
// the scan.csv it writes. Shared by the end-to-end tests and the benchmarks
// of both virtual devices.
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
// VIRTUAL_RECEIVER_* and VIRTUAL_HACKRF_* variable is dropped and the given
// ones are set.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const std::filesystem::path& cwd);

// program with LD_LIBRARY_PATH=libDir, where the stand-in library is, and
// LD_BIND_NOW=1, so that a missing entry point fails at start rather than
// when first called.
ProcessResult runWithStandIn(const std::string& program, const std::string& libDir,
                             const std::vector<std::string>& args,
                             std::vector<std::pair<std::string, std::string>> env,
                             const std::filesystem::path& cwd);

// rtl_power on the virtual receiver in libDir (runWithStandIn).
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

// The lines of a tool's output, without their line breaks.
std::vector<std::string> outputLines(const std::string& output);

// Whether output holds line as a whole line.
bool hasLine(const std::string& output, const std::string& line);

// The median of levels (the noise floor of a sweep); levels must not be empty.
double median(std::vector<double> levels);

// One Hop per line of an rtl_power or hackrf_sweep CSV file (the same
// leading fields); throws on a malformed line.
std::vector<Hop> readScanCsv(const std::filesystem::path& file);

} // namespace vr
