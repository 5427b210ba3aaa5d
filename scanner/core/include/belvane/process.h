#pragma once

#include <chrono>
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

// How long a running tool may take to end once a stop is asked for.
struct StopGrace {
    // For the tool to end by itself: a sweep that is about to finish still
    // completes and can be shown.
    std::chrono::milliseconds finish{2000};
    // After SIGTERM, before SIGKILL: a receiver stuck in a USB transfer can
    // keep rtl_power from acting on SIGTERM for good.
    std::chrono::milliseconds terminate{2000};
};

// What the caller does while a program runs.
struct RunControl {
    PumpFunction pump; // called about every 5 ms; may be empty
    // Asked after every pump; once it says true, the program gets the grace
    // periods, then SIGTERM, then SIGKILL. May be empty (never stop).
    std::function<bool()> stopRequested;
    StopGrace grace;
};

// How a run ended when it raised no error.
enum class RunEnd {
    Finished,   // the program ended by itself, successfully (also after a stop
                // was asked for, within the first grace period)
    Terminated, // a stop was asked for and SIGTERM ended it
    Killed,     // a stop was asked for and it outlived SIGTERM: SIGKILL ended it
};

// Platform process start behind a small interface, so that another platform's
// implementation can slot in.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` (a path, not searched for) with `arguments` (without the
    // program name) and `workingFolder` as current directory, hidden (no
    // terminal, a session and process group of its own), stdin and stdout on
    // the null device, no other inherited descriptors, every signal at its
    // default; then polls every 5 ms, calling control.pump while it runs, with
    // no overall time limit unless a stop is asked for (see RunControl).
    // Ending a program signals its whole process group, so a launcher script
    // and the tool it runs end together; once the program has ended, whatever
    // of its group is left gets SIGKILL. The program is started with SIGKILL as its
    // parent-death signal, so it cannot outlive the calling thread (a crash
    // or kill of the caller ends it too), and if the caller has already gone
    // by the time that is set, it never runs. If the pump raises, the program
    // is killed and reaped before the error goes on.
    // Raises Error("Cannot start \"<program>\". <reason>") when it cannot be
    // started, and Error("\"<program>\" exited with status N: <line>") (or
    // "... was ended by signal N (<name>): <line>") when it ends
    // unsuccessfully by itself. <line> is the last non-blank line of its error
    // output for which `isReportLine` (may be empty) is false, or the last
    // non-blank line when all are report lines; ": <line>" is left out when
    // it printed nothing to its error output.
    virtual RunEnd runAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder, const RunControl& control,
                              const ReportLineFilter& isReportLine) = 0;
};

// RunAndWait with the platform launcher; see ProcessLauncher::runAndWait.
RunEnd RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, const RunControl& control,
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
// A run that was ended by a stop removes scan.csv again, so nothing of the
// unfinished sweep is left. With a null launcher the platform launcher is
// used.
RunEnd RunRtlPower(const std::string& programFolder, const std::vector<std::string>& arguments,
                   const RunControl& control, ProcessLauncher* launcher = nullptr);

// The same without a way to stop: the run goes on until rtl_power ends.
void RunRtlPower(const std::string& programFolder, const std::vector<std::string>& arguments,
                 const PumpFunction& pump, ProcessLauncher* launcher = nullptr);

} // namespace belvane
