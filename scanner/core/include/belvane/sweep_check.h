#pragma once

#include <belvane/settings.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace belvane {

// What a sweep asks of the tool, in Hz, after CheckScanSettings.
struct SweepRequest {
    std::int64_t fromHz = 0;
    std::int64_t tillHz = 0;
    std::int64_t stepHz = 0; // the StepSize text as a number
};

// What a sweep tool can be asked for.
struct ToolLimits {
    std::string_view tool;
    std::int64_t lowestHz;       // lowest frequency any of its receivers tunes
    std::int64_t highestHz;      // highest one
    std::int64_t smallestStepHz; // bin size range the tool accepts
    std::int64_t largestStepHz;
};

// rtl_power: direct sampling reaches down to 0 Hz, the E4000 tuner up to
// 2.2 GHz; rtl_power's own usage text gives bin sizes from 1 Hz to 2.8 MHz.
inline constexpr ToolLimits kRtlPowerLimits{"rtl_power", 0, 2200000000, 1, 2800000};

// The step in Hz of a StepSize text: a whole number of Hz, or of kHz with a
// "k"/"K" suffix, or of MHz with "m"/"M" (as the key filter lets the user
// type it); nothing for any other text (empty, "0k" counts, a sign, a
// decimal point, a blank, other letters) or beyond 64 bits.
std::optional<std::int64_t> ParseStepText(std::string_view text);

// The checks before a tool is started, in the order of the panel; the first
// failing one raises, naming the field and the value (texts quoted with
// Excerpt):
//   Error("Invalid range: the start <from> Hz must be below the end <till> Hz")
//   Error("Invalid range: the start <from> Hz is below <lowest> Hz, the lowest
//          frequency rtl_power can tune") (and "... the end <till> Hz is above
//          <highest> Hz, the highest ...")
//   Error("Invalid step \"<text>\": use a whole number of Hz from 1 to
//          2800k, with an optional k or M (for example 100k)")
//   Error("Invalid gain: entry <index> is not in the gain list (0 to 28);
//          choose a gain or check AGC"), or for a negative index ("no entry
//          selected" in the list) "Invalid gain: no entry of the gain list
//          (0 to 28) is chosen; ..." - only when TunerAGC is off, since with
//          AGC no gain is passed.
// Returns the range and step in Hz.
SweepRequest CheckScanSettings(const ScanSettings& settings,
                               const ToolLimits& limits = kRtlPowerLimits);

// The range and step checks of CheckScanSettings alone, for a tool that has
// no gain list.
SweepRequest CheckRangeAndStep(const ScanSettings& settings, const ToolLimits& limits);

// One line of a sweep file as the completeness check sees it: the hop it
// covers (its third to fifth fields) and how many levels it holds.
struct SweepRow {
    std::size_t line = 0; // 1-based line number in the file
    bool hasHop = false;  // the hop fields are numbers
    double lowHz = 0.0;   // lowest frequency of the hop
    double highHz = 0.0;  // highest frequency of the hop
    double binHz = 0.0;   // bin width, printed with two decimals
    std::size_t levels = 0;
    bool ended = true; // false: the file stops inside this line
};

// "a sweep of 44 MHz in steps of 100k", for messages about the request.
std::string DescribeSweep(const SweepRequest& request);

// Most levels a sweep of the request can hold in `rows` hops. rtl_power
// halves its bins until they are at most the step, so they stay above half
// the step; a hop adds at most four more (the repeated last bin, the bins
// that cropping keeps beyond its nominal share, a hop narrower than two
// steps). Sixteen levels of margin on top.
std::size_t MaxSweepLevels(const SweepRequest& request, std::size_t rows);

// Most bytes a scan file of the request can take: MaxSweepLevels for as
// many hops as rtl_power ever plans (it refuses more than 4000), each level
// at most 16 bytes and each line's leading fields at most 128.
std::size_t MaxScanFileBytes(const SweepRequest& request);

// Why a sweep is not whole.
struct SweepFault {
    double coveredHz = 0.0; // the part from fromHz on that the hops cover without fault
    std::string reason;     // for example "the file ends inside line 4"
};

// Checks that the rows make up one whole sweep of the request: every row has
// its hop fields; the hops follow each other without gap or overlap of more
// than a step (or a bin, whichever is larger, plus 1 Hz per hop of the
// tool's integer arithmetic), ascending; the first starts at fromHz and the
// last ends at tillHz within that tolerance; each row holds as many levels as
// its hop has bins (with the tool's extra repeated and cropped bins); the
// total stays within MaxSweepLevels; and the file does not stop inside a
// line. No rows (an empty file, or only empty lines) is no fault: the sweep
// then shows no values, as it always has.
std::optional<SweepFault> FindSweepFault(const SweepRequest& request,
                                         std::span<const SweepRow> rows);

// The message of an incomplete sweep: "<tool> wrote an incomplete sweep:
// <covered> of <span> MHz (<reason>)", where the reason is `cause` when one
// is known (such as a full disk) and the fault's own reason otherwise.
std::string IncompleteSweepMessage(std::string_view tool, const SweepRequest& request,
                                   const SweepFault& fault, std::string_view cause = {});

// FindSweepFault, raising Error(IncompleteSweepMessage(...)) on a fault.
void CheckSweepComplete(const SweepRequest& request, std::span<const SweepRow> rows,
                        std::string_view tool, std::string_view cause = {});

} // namespace belvane
