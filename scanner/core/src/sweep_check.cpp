/*
 * Checks a scan on both sides: the settings before they become a SweepRequest, and the rows of the
 * finished sweep against that request. CheckScanSettings validates range, step and gain and throws
 * an Error on the first problem. FindSweepFault walks the rows in file order, tracks the frequency
 * covered so far and returns the first fault with the width reached, which CheckSweepComplete
 * turns into an Error. MaxSweepLevels gives the ceiling on levels used both for that check and for
 * the largest file size.
 */
#include <algorithm>
#include <belvane/error.h>
#include <belvane/sweep_check.h>
#include <cmath>
#include <cstdio>
#include <limits>

namespace belvane {
namespace {

// rtl_power refuses to plan more hops than this (MAX_TUNES).
constexpr std::size_t kMaxToolHops = 4000;
// Byte allowances per level and per hop, from which MaxScanFileBytes builds its limit.
constexpr std::size_t kMaxLevelBytes = 16;
constexpr std::size_t kMaxRowHeaderBytes = 128;
// Bin widths are printed with two decimals: each may be off by this much.
constexpr double kBinPrintError = 0.005;
// Levels a hop may hold beyond its bins: the repeated last bin, and up to
// two that cropping keeps beyond its nominal share (rtl_power crops whole
// bins on each side), and two bins' worth of its integer hop edges.
constexpr double kExtraLevelsPerHop = 5.0;

// Hz as MHz for a message: at most three decimals, trailing zeros dropped.
std::string Megahertz(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", hz / 1e6);
    std::string result = text;
    // The printed point stops this loop, so zeros of the whole part stay: "100.000" becomes "100."
    // and then "100".
    while (result.back() == '0') {
        result.pop_back();
    }
    if (result.back() == '.') {
        result.pop_back();
    }
    // A tiny negative value rounds to "-0.000", which the trimming turns into "-0".
    return result == "-0" ? "0" : result;
}

// A step in Hz as the StepSize text would give it: 2800000 -> "2800k".
std::string StepText(std::int64_t hz) {
    // The largest unit that divides evenly is used, so no digits are lost: 1000000 gives "1M",
    // 1500000 "1500k" and 1234 stays "1234".
    if (hz >= 1000000 && hz % 1000000 == 0) {
        return std::to_string(hz / 1000000) + "M";
    }
    if (hz >= 1000 && hz % 1000 == 0) {
        return std::to_string(hz / 1000) + "k";
    }
    return std::to_string(hz);
}

std::string Line(const SweepRow& row) {
    return "line " + std::to_string(row.line);
}

} // namespace

// Takes digits with one optional suffix, so "2800k" is 2800000. Signs, blanks and decimal points
// are refused, so "2.8M" gives nothing.
std::optional<std::int64_t> ParseStepText(std::string_view text) {
    std::int64_t multiplier = 1;
    if (!text.empty()) {
        const char suffix = text.back();
        if (suffix == 'k' || suffix == 'K') {
            multiplier = 1000;
        } else if (suffix == 'm' || suffix == 'M') {
            multiplier = 1000000;
        }
        if (multiplier != 1) {
            text.remove_suffix(1);
        }
    }
    // Checked after the suffix is gone, so "k" alone is refused. Twelve digits times 1000000 stay
    // below 10^18, which fits in 64 bits, so neither the loop nor the product can overflow.
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value * multiplier;
}

SweepRequest CheckRangeAndStep(const ScanSettings& settings, const ToolLimits& limits) {
    // Both members are used as Hz, whatever their names say: they are compared with the Hz limits
    // unscaled.
    const std::int64_t from = settings.FromMHZ;
    const std::int64_t till = settings.TillMHZ;
    const std::string tool(limits.tool);
    if (from >= till) {
        throw Error("Invalid range: the start " + std::to_string(from) +
                    " Hz must be below the end " + std::to_string(till) + " Hz");
    }
    if (from < limits.lowestHz) {
        throw Error("Invalid range: the start " + std::to_string(from) + " Hz is below " +
                    std::to_string(limits.lowestHz) + " Hz, the lowest frequency " + tool +
                    " can tune");
    }
    if (till > limits.highestHz) {
        throw Error("Invalid range: the end " + std::to_string(till) + " Hz is above " +
                    std::to_string(limits.highestHz) + " Hz, the highest frequency " + tool +
                    " can tune");
    }
    const std::optional<std::int64_t> step = ParseStepText(settings.StepSize);
    // The empty result is tested first because the comparisons read the value. Both limits are
    // themselves allowed.
    if (!step || *step < limits.smallestStepHz || *step > limits.largestStepHz) {
        throw Error("Invalid step \"" + Excerpt(settings.StepSize) +
                    "\": use a whole number of Hz from " + StepText(limits.smallestStepHz) +
                    " to " + StepText(limits.largestStepHz) +
                    ", with an optional k or M (for example 100k)");
    }
    return SweepRequest{from, till, *step};
}

SweepRequest CheckScanSettings(const ScanSettings& settings, const ToolLimits& limits) {
    const SweepRequest request = CheckRangeAndStep(settings, limits);
    // With AGC on, the gain index is not looked at, so even one outside the list passes.
    if (!settings.TunerAGC && GainText(settings.Gain).empty()) {
        // The gain list shows an index outside it as no entry at all.
        const std::string entries = "(0 to " + std::to_string(kGainEntries.size() - 1) + ")";
        throw Error(settings.Gain < 0 ? "Invalid gain: no entry of the gain list " + entries +
                                            " is chosen; choose a gain or check AGC"
                                      : "Invalid gain: entry " + std::to_string(settings.Gain) +
                                            " is not in the gain list " + entries +
                                            "; choose a gain or check AGC");
    }
    return request;
}

std::string DescribeSweep(const SweepRequest& request) {
    return "a sweep of " + Megahertz(static_cast<double>(request.tillHz - request.fromHz)) +
           " MHz in steps of " + StepText(request.stepHz);
}

// Allows twice the levels that range and step imply, plus 4 per row and 16. For 20 MHz in steps of
// 100k over 10 rows that is 400 + 40 + 16 = 456.
std::size_t MaxSweepLevels(const SweepRequest& request, std::size_t rows) {
    const double span = static_cast<double>(request.tillHz - request.fromHz);
    // Keeps a step of zero from dividing by zero.
    const double step = static_cast<double>(std::max<std::int64_t>(request.stepHz, 1));
    const double levels = 2.0 * std::max(span, 0.0) / step + 4.0 * static_cast<double>(rows) + 16;
    // Converting a double too large for std::size_t is undefined, hence the cap. Its factor of 64
    // also leaves room for MaxScanFileBytes to multiply by 16 without wrapping.
    constexpr double kLargest = static_cast<double>(std::numeric_limits<std::size_t>::max()) / 64;
    return static_cast<std::size_t>(std::min(std::ceil(levels), kLargest));
}

// Assumes the highest hop count, as the real one is not known here. For 20 MHz at 100k: 16416
// levels * 16 + 4000 * 128 = 774656 bytes.
std::size_t MaxScanFileBytes(const SweepRequest& request) {
    return MaxSweepLevels(request, kMaxToolHops) * kMaxLevelBytes +
           kMaxToolHops * kMaxRowHeaderBytes;
}

std::optional<SweepFault> FindSweepFault(const SweepRequest& request,
                                         std::span<const SweepRow> rows) {
    // An empty list is not reported as a fault, so a caller that needs rows must test for that
    // itself.
    if (rows.empty()) {
        return std::nullopt;
    }
    const auto from = static_cast<double>(request.fromHz);
    const auto till = static_cast<double>(request.tillHz);
    const auto step = static_cast<double>(request.stepHz);
    // rtl_power divides the range into hops in whole Hz, losing up to 1 Hz
    // per hop; cropping leaves gaps below one bin between hops.
    const auto slack = static_cast<double>(rows.size());
    // Rows may miss their expected edge by the larger of the requested step and their own bin,
    // plus the slack: 100010 Hz for 100k steps and 10 rows.
    const auto tolerance = [&](const SweepRow& row) { return std::max(step, row.binHz) + slack; };
    const auto fault = [&](double covered, std::string reason) {
        // Turns a frequency into the width covered, held between zero and the full range.
        // std::clamp needs till >= from, which CheckRangeAndStep ensures.
        return SweepFault{std::clamp(covered - from, 0.0, till - from), std::move(reason)};
    };

    double covered = from;
    std::size_t levels = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SweepRow& row = rows[i];
        // A file cut short (a full disk) may stop anywhere in its last line,
        // even inside the hop fields.
        if (!row.ended) {
            return fault(covered, "the file ends inside " + Line(row));
        }
        // Must come before the comparisons below: a NaN makes each of them false and would pass as
        // a good row. The positive bin width also keeps the divisions valid.
        if (!row.hasHop || !std::isfinite(row.lowHz) || !std::isfinite(row.highHz) ||
            !std::isfinite(row.binHz) || row.binHz <= 0.0 || row.highHz < row.lowHz) {
            return fault(covered, Line(row) + " holds no hop of a sweep");
        }
        const double within = tolerance(row);
        if (i == 0 && std::abs(row.lowHz - from) > within) {
            return fault(covered, "the first hop starts at " + Megahertz(row.lowHz) + " MHz");
        }
        if (i > 0 && row.lowHz > covered + within) {
            return fault(covered, Line(row) + " starts at " + Megahertz(row.lowHz) +
                                      " MHz, after a gap from " + Megahertz(covered) + " MHz");
        }
        if (i > 0 && row.lowHz < covered - within) {
            return fault(covered, Line(row) + " goes back to " + Megahertz(row.lowHz) + " MHz");
        }
        const double width = row.highHz - row.lowHz;
        // For a 2 MHz hop with 100 kHz bins, fewest is just under 19 and most just over 25, so
        // after rounding outward 18 to 26 levels pass.
        const double fewest = width / (row.binHz + kBinPrintError) - 1.0;
        // At or below the print error the divisor would be zero or negative, so such a row gets no
        // upper limit.
        const double most = row.binHz > kBinPrintError
                                ? width / (row.binHz - kBinPrintError) + kExtraLevelsPerHop
                                : std::numeric_limits<double>::infinity();
        const auto count = static_cast<double>(row.levels);
        if (count < std::floor(fewest) || count > std::ceil(most)) {
            return fault(covered, Line(row) + " holds " + std::to_string(row.levels) +
                                      " levels for a hop of " +
                                      std::to_string(std::llround(width / row.binHz)) + " bins");
        }
        levels += row.levels;
        // Moves on only once the row has passed, so a fault reports what the rows before it
        // covered.
        covered = row.highHz;
    }
    const SweepRow& last = rows.back();
    if (covered < till - tolerance(last)) {
        return fault(covered, "the hops stop at " + Megahertz(covered) + " MHz");
    }
    // The range itself is covered here, so the fault reports its full width.
    if (covered > till + tolerance(last)) {
        return fault(till, "the hops run on to " + Megahertz(covered) + " MHz");
    }
    // Each row was judged by its own bin width, so bins much finer than the requested step pass
    // above; the total catches them.
    const std::size_t most = MaxSweepLevels(request, rows.size());
    if (levels > most) {
        return fault(till, std::to_string(levels) +
                               " levels, more than the range and step allow (" +
                               std::to_string(most) + ")");
    }
    return std::nullopt;
}

// A cause given by the caller takes the place of the fault's own reason. The result reads like
// "rtl_power wrote an incomplete sweep: 12 of 20 MHz (...)".
std::string IncompleteSweepMessage(std::string_view tool, const SweepRequest& request,
                                   const SweepFault& fault, std::string_view cause) {
    const auto span = static_cast<double>(request.tillHz - request.fromHz);
    return std::string(tool) + " wrote an incomplete sweep: " + Megahertz(fault.coveredHz) +
           " of " + Megahertz(span) + " MHz (" +
           std::string(cause.empty() ? std::string_view(fault.reason) : cause) + ")";
}

// A cause alone raises nothing: it is used only when the rows show a fault.
void CheckSweepComplete(const SweepRequest& request, std::span<const SweepRow> rows,
                        std::string_view tool, std::string_view cause) {
    if (const std::optional<SweepFault> fault = FindSweepFault(request, rows)) {
        throw Error(IncompleteSweepMessage(tool, request, *fault, cause));
    }
}

} // namespace belvane
