#pragma once

#include <belvane/arguments.h>
#include <belvane/process.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>
#include <belvane/sweep_check.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A HackRF sweeps through Debian's hackrf_sweep (package hackrf): one run
// per sweep, like rtl_power, whose scan.csv has rtl_power's six leading
// fields. What differs is the command line and what the reading has to
// straighten out before the rtl_power reader takes the rows.
namespace belvane {

// File name of the HackRF's sweep tool (Debian package hackrf, kToolPackages).
inline constexpr const char* kHackrfSweepName = "hackrf_sweep";

// hackrf_sweep takes -f in whole MHz from 0 to 7250 MHz (the HackRF One is
// specified from 1 MHz to 6 GHz and tunes up to 7.25 GHz) and -w from 2445
// to 5000000 Hz.
inline constexpr ToolLimits kHackrfLimits{"hackrf_sweep", 0, 7250000000, 2445, 5000000};

// The two gain stages of the HackRF's receive path, dB.
struct GainRange {
    std::string_view name; // for messages: "LNA", "VGA"
    std::int32_t lowest;
    std::int32_t highest;
    std::int32_t step;
};
inline constexpr GainRange kHackrfLnaGain{"LNA", 0, 40, 8};
inline constexpr GainRange kHackrfVgaGain{"VGA", 0, 62, 2};

// Passes over the range that one sweep averages (hackrf_sweep -N).
inline constexpr std::int32_t kMostHackrfPasses = 256;

// The checks before hackrf_sweep is started, in the order of the panel; the
// first failing one raises:
//   the range and the step as CheckScanSettings with kHackrfLimits, e.g.
//   Error("Invalid step \"1k\": use a whole number of Hz from 2445 to 5M,
//          with an optional k or M (for example 100k)")
//   Error("Invalid LNA gain 13 dB: the HackRF takes 0 to 40 dB in steps of 8 dB")
//   Error("Invalid VGA gain 63 dB: the HackRF takes 0 to 62 dB in steps of 2 dB")
//   Error("Invalid number of HackRF sweeps to average: 0; use 1 to 256")
//   Error("Invalid HackRF serial number \"<text>\": use the hexadecimal digits
//          hackrf_info shows (or their last few), or leave it empty for the
//          first HackRF")
// Returns the range and the bin width in Hz.
SweepRequest CheckHackrfSettings(const ScanSettings& settings);

// The hackrf_sweep arguments, built from pieces as for rtl_power:
// "-f FROM:TILL" in whole MHz (FROM rounded down, TILL up, so the range
// asked for lies within), "-w" the step in Hz, "-l" and "-g" the LNA and VGA
// gains, "-a 1" or "-a 0" for the amplifier, "-d" the serial number when one
// is set, then one sweep ("-1"), or "-N <n>" for n passes to average, into
// scan.csv ("-r scan.csv"). For example
// "-f 2400:2500 -w 1000000 -l 16 -g 20 -a 0 -N 32 -r scan.csv".
// Expects settings that passed CheckHackrfSettings.
ToolArguments BuildHackrfArguments(const ScanSettings& settings);

// The lines hackrf_sweep prints about every run ("call
// hackrf_sample_rate_set(20.000 MHz)", "Sweeping from ...", "Total sweeps:
// ...", "exit", ...) and its usage text, which it prints after the line that
// says why it could not start; a failure message skips them.
bool IsHackrfReportLine(std::string_view line);

// One run of hackrf_sweep for a sweep: RunSweepTool for "hackrf_sweep" with
// IsHackrfReportLine, so a failure shows hackrf_sweep's line and the advice
// of its rows in kAdviceRows, for example "\"/usr/bin/hackrf_sweep\" exited
// with status 1: hackrf_open() failed: Resource busy (-1000)\nThe HackRF is
// in use by another program ...". A HackRF that stops streaming mid-sweep
// ends hackrf_sweep with status 0 after "Exiting... hackrf_is_streaming()
// result: streaming stopped (-1003)"; that line makes the run fail too.
RunEnd RunHackrfSweep(const ToolSite& site, const std::vector<std::string>& arguments,
                      const RunControl& control, ProcessLauncher* launcher = nullptr);

// hackrf_sweep's rows, made ready for the rtl_power reader.
struct ArrangedRows {
    std::string text;                   // one row per hop, in rtl_power's form
    std::vector<std::size_t> fileLines; // per row of `text`: its (first) 1-based line in the file
};

// Straightens out the text of a hackrf_sweep scan.csv for the range asked
// for:
// - hackrf_sweep writes each tuning as two rows of a quarter of its band,
//   out of frequency order: the rows are put in order of hz_low;
// - each level is a single FFT, so the noise floor varies by several dB
//   from bin to bin and every noise bump would pass as a peak: the rows of
//   several passes (-N) over the same hop (equal hz_low) are averaged bin by
//   bin, in power, into one row with levels of two decimals and the first
//   row's other fields, as rtl_power averages over its integration interval;
//   a hop written once keeps its row as written;
// - its -f takes whole MHz and it sweeps whole 20 MHz steps: only the bins
//   whose centre (hz_low + (i + 0.5) * hz_bin_width) lies within fromHz to
//   tillHz stay, and a row that loses bins gets hz_low and hz_high (whole
//   Hz) of the bins it keeps; a row that keeps none goes;
// - the time field with microseconds needs nothing: the reader drops the
//   six leading fields unread.
// Empty lines go; a line whose hop fields are no numbers stays, ahead of
// the others, and so does a row with another number of levels than the
// first of its hop, so that the completeness check names them. A last line
// without a line break (the file stops inside it) stays as it stands, last
// and without a line break, averaged with nothing, so that the check says
// the file ends inside it.
ArrangedRows ArrangeHackrfRows(std::string_view fileText, std::int64_t fromHz, std::int64_t tillHz);

// Reads workFolder + "scan.csv" of a hackrf_sweep run of `passes` passes
// into the list, through ArrangeHackrfRows, bounded (passes times what
// ReadRtlPowerSweep allows) and checked for completeness as
// ReadRtlPowerSweep does. Returns HighIndex. A file without rows, or whose
// rows leave part of the range uncovered, raises Error("hackrf_sweep wrote an
// incomplete sweep: <covered> of <span> MHz (<reason>)"), with line numbers
// that count the file's lines.
int ReadHackrfSweep(LevelTexts& list, const std::string& workFolder, const SweepRequest& request,
                    int passes = 1);

} // namespace belvane
