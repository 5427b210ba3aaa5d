#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace belvane {

// Called about every 5 ms while a started program runs; the windows pass
// their message pump, so every handler can run meanwhile (also re-entrantly).
using PumpFunction = std::function<void()>;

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
    // started, and Error("\"<program>\" exited with status N: <last line of
    // its error output>") (or "... was ended by signal N (<name>)") when it
    // ends unsuccessfully; the ": <line>" part is left out when it printed
    // nothing to its error output.
    virtual void runAndWait(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, const PumpFunction& pump) = 0;
};

// The launcher of this platform (fork/exec on POSIX).
std::unique_ptr<ProcessLauncher> MakeProcessLauncher();

// RunAndWait with the platform launcher; see ProcessLauncher::runAndWait.
void RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& workingFolder, const PumpFunction& pump);

// File name of the scanning tool.
inline constexpr const char* kRtlPowerName = "rtl_power";

// ProgramFolder + "rtl_power" when that file exists and is executable, else
// "rtl_power" searched on PATH; when neither exists, the plain name
// "rtl_power" (whose start then fails with "No such file or directory").
// programFolder ends with '/'.
std::string ResolveRtlPower(const std::string& programFolder);

// One run of rtl_power for a sweep: removes ProgramFolder + "scan.csv" (so an
// old file can never be shown as new), then runs ResolveRtlPower(programFolder)
// with `arguments` in programFolder. Raises as ProcessLauncher::runAndWait.
// With a null launcher the platform launcher is used.
void RunRtlPower(const std::string& programFolder, const std::vector<std::string>& arguments,
                 const PumpFunction& pump, ProcessLauncher* launcher = nullptr);

} // namespace belvane
