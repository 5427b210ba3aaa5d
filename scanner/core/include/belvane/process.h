#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// Most distinct lines of a program's error output that a run keeps: the
// first half of them and the latest ones after those. Enough for every line
// a failing sweep tool prints (rtl_power repeats the same few lines once per
// hop), while a program that prints without end cannot take the caller's
// memory.
inline constexpr std::size_t kMaxErrorLines = 64;

// How a run ended, with what the program printed to its error output.
struct RunResult {
    RunEnd end = RunEnd::Finished;
    int exitStatus = 0; // the exit status when it ended by itself
    int signal = 0;     // the signal that ended it when no stop was asked for, else 0
    // The distinct non-blank lines of its error output, each cut to 1024
    // bytes: the first kMaxErrorLines / 2 in the order they appeared, then
    // the latest others in the order they last appeared.
    std::vector<std::string> errorLines;
    // The last non-blank line for which the report line filter is false, or
    // after an exit status the last non-blank line when all are report
    // lines; empty when it printed nothing else to its error output.
    std::string lastLine;

    // It ended by itself with a status other than 0 or by a signal.
    bool failed() const { return end == RunEnd::Finished && (exitStatus != 0 || signal != 0); }
};

// The message of a run that failed(): "\"<program>\" exited with status N"
// or "\"<program>\" was ended by signal N (<name>)", followed by ": <line>"
// when `line` is not empty.
std::string ExitFailureMessage(const std::string& program, const RunResult& result,
                               std::string_view line);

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
    // started; an unsuccessful end is the caller's to judge (RunResult). The
    // error output is filtered with `isReportLine` (may be empty) for
    // RunResult::lastLine.
    virtual RunResult run(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, const RunControl& control,
                          const ReportLineFilter& isReportLine) = 0;

    // run(), raising Error(ExitFailureMessage(program, result,
    // result.lastLine)) when it failed(); for example "\"/bin/sh\" exited
    // with status 2: <last line>". Returns how it ended otherwise.
    RunEnd runAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder, const RunControl& control,
                      const ReportLineFilter& isReportLine);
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

// toolFolder + name when that file exists and is executable, else name
// searched on PATH (absolute folders only); when neither exists, the plain
// name. toolFolder ends with '/'; an empty one is not looked in (installed
// mode: PATH only).
std::string ResolveTool(const std::string& toolFolder, std::string_view name);

// ResolveTool for "rtl_power".
std::string ResolveRtlPower(const std::string& toolFolder);

// Where a sweep tool is looked for and where it runs.
struct ToolSite {
    // A program folder serves as both, as in portable mode: the tool is
    // looked for there first, and it writes scan.csv there.
    ToolSite(std::string programFolder) // NOLINT(google-explicit-constructor)
        : toolFolder(programFolder), workFolder(std::move(programFolder)) {}
    ToolSite(std::string toolFolder_, std::string workFolder_)
        : toolFolder(std::move(toolFolder_)), workFolder(std::move(workFolder_)) {}

    std::string toolFolder; // looked in before PATH, ending with '/'; empty: PATH only
    std::string workFolder; // the tool's current folder, which gets scan.csv; ends with '/'
};

// One run of a sweep tool that writes scan.csv (rtl_power, hackrf_sweep):
// removes workFolder + "scan.csv" (so an old file can never be shown as new;
// Error("Cannot delete file \"<path>\". <reason>") when that fails), then
// runs ResolveTool(toolFolder, toolName) with `arguments` in workFolder,
// `isReportLine` filtering its report lines. A run that failed raises
// Error(ToolFailureMessage(...)) with the rows of kAdviceRows for toolName;
// a tool found nowhere raises "Cannot start \"<toolName>\". No such file or
// directory" with MissingToolAdvice. A failed run and a run ended by a stop
// remove scan.csv again. With a null launcher the platform launcher is used.
RunEnd RunSweepTool(const ToolSite& site, std::string_view toolName,
                    const std::vector<std::string>& arguments, const RunControl& control,
                    const ReportLineFilter& isReportLine, ProcessLauncher* launcher = nullptr);

// One run of rtl_power for a sweep: RunSweepTool for "rtl_power", with
// IsRtlPowerReportLine filtering its report lines.
// A run that failed raises Error(ToolFailureMessage(...)) (device_advice.h):
// the exit status and rtl_power's telling line, then the advice, for example
// "\"/usr/bin/rtl_power\" exited with status 1: No supported devices
// found.\nNo RTL2832U receiver is plugged in: ...". That includes runs that
// exit with status 0 after printing a line that means failure (a receiver
// pulled out or one whose USB connection cannot keep up: rtl_power then
// writes stale or -inf levels). When no rtl_power is found the error is
// "Cannot start \"rtl_power\". No such file or directory" with the advice to
// install it. A failed run and a run ended by a stop remove scan.csv again,
// so nothing of that sweep is left. With a null launcher the platform
// launcher is used.
RunEnd RunRtlPower(const ToolSite& site, const std::vector<std::string>& arguments,
                   const RunControl& control, ProcessLauncher* launcher = nullptr);

// The same without a way to stop: the run goes on until rtl_power ends.
void RunRtlPower(const ToolSite& site, const std::vector<std::string>& arguments,
                 const PumpFunction& pump, ProcessLauncher* launcher = nullptr);

} // namespace belvane
