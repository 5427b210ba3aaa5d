#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace belvane {

// Called about every 5 ms while a started program runs; the windows pass
// their message pump, so every handler can run meanwhile (also re-entrantly).
using PumpFunction = std::function<void()>;

// Tells the lines a program prints to its error output as a matter of
// course (progress and report lines) from the ones that say what went wrong.
using ReportLineFilter = std::function<bool(std::string_view line)>;

// Platform process start behind a small interface, so that another platform's
// implementation can slot in.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` (a path, not searched for) with `arguments` (without the
    // program name) and `workingFolder` as current directory, hidden (no
    // terminal, own session), stdin and stdout on the null device, no other
    // inherited descriptors; then polls every 5 ms, calling `pump` while it
    // runs, with no overall time limit.
    // Raises Error("Cannot start \"<program>\". <reason>") when it cannot be
    // started, and Error("\"<program>\" exited with status N: <line>") (or
    // "... was ended by signal N (<name>): <line>") when it ends
    // unsuccessfully. <line> is the last non-blank line of its error output
    // for which `isReportLine` (may be empty) is false, or the last
    // non-blank line when all are report lines; ": <line>" is left out when
    // it printed nothing to its error output.
    virtual void runAndWait(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, const PumpFunction& pump,
                            const ReportLineFilter& isReportLine) = 0;
};

// RunAndWait with the platform launcher; see ProcessLauncher::runAndWait.
void RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& workingFolder, const PumpFunction& pump,
                const ReportLineFilter& isReportLine = {});

// The lines rtl_power prints about every run ("Number of frequency hops: 8",
// "Reporting every 1 seconds", ...). rtl_power reports a missing receiver
// while reading its options, before these, so a failure message skips them.
bool IsRtlPowerReportLine(std::string_view line);

// File name of the scanning tool.
inline constexpr const char* kRtlPowerName = "rtl_power";

// ProgramFolder + "rtl_power" when that file exists and is executable, else
// "rtl_power" searched on PATH; when neither exists, the plain name
// "rtl_power" (whose start then fails with "No such file or directory").
// programFolder ends with '/'.
std::string ResolveRtlPower(const std::string& programFolder);

// One run of rtl_power for a sweep: removes ProgramFolder + "scan.csv" (so an
// old file can never be shown as new; Error("Cannot delete file \"<path>\".
// <reason>") when that fails), then runs ResolveRtlPower(programFolder) with
// `arguments` in programFolder. Raises as ProcessLauncher::runAndWait, with
// IsRtlPowerReportLine as the report line filter; for example
// "\"/usr/bin/rtl_power\" exited with status 1: No supported devices found.".
// With a null launcher the platform launcher is used.
void RunRtlPower(const std::string& programFolder, const std::vector<std::string>& arguments,
                 const PumpFunction& pump, ProcessLauncher* launcher = nullptr);

} // namespace belvane
