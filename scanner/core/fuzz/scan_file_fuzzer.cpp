// A sweep's way through the scanner core, from a fuzzer-chosen scan.csv:
// CheckScanSettings, ReadScanFile and ReadRtlPowerSweep (the read bounded by
// the request, then the completeness check), SizeArrays, ParseLevels,
// FindPeaks and the monitor list, twice over the same arrays and list as the
// sweep loop does, with the properties each step promises checked against
// plain models.
//
// Input bytes, in this order:
//   4     FromMHZ in Hz (little-endian, signed 32-bit)
//   4     TillMHZ in Hz
//   1     step text: below 0x80 an entry of kStepTexts, else the text is
//         typed: the next (byte & 15) bytes
//   1     bit 0: held maximums reset before the first sweep; bit 1: a second
//         sweep reads the first half of the file; bit 2: reset before it
//   rest  the bytes of scan.csv
#include "fuzz_support.h"
#include "models.h"

#include <algorithm>
#include <array>
#include <belvane/error.h>
#include <belvane/peaks.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>
#include <belvane/sweep_check.h>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using belvane::fuzz::FuzzFolder;
using belvane::fuzz::Items;
using belvane::fuzz::StartsWith;

// The step list's entries and texts a user might type instead.
constexpr std::array<std::string_view, 16> kStepTexts = {
    "1k", "5k", "10k", "25k",         "50k", "100k", "1M", "",
    "0k", "1",  "-5k", "2147483647k", "k",   "+7m",  "x",  "2.5k"};

struct Input {
    std::int32_t fromHz = 0;
    std::int32_t tillHz = 0;
    std::string step;
    bool resetFirst = false;
    bool secondSweep = false;
    bool resetSecond = false;
    std::string_view file;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto take = [&bytes](std::size_t n) {
        const std::string_view part = bytes.substr(0, n);
        bytes.remove_prefix(part.size());
        return part;
    };
    auto int32 = [&take] {
        std::uint32_t value = 0;
        const std::string_view part = take(4);
        for (std::size_t i = 0; i < part.size(); ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(part[i])) << (8 * i);
        }
        return static_cast<std::int32_t>(value);
    };
    Input in;
    in.fromHz = int32();
    in.tillHz = int32();
    const std::string_view stepByte = take(1);
    const unsigned step = stepByte.empty() ? 0 : static_cast<unsigned char>(stepByte[0]);
    in.step = step < 0x80 ? std::string(kStepTexts[step % kStepTexts.size()])
                          : std::string(take(step & 15));
    const std::string_view flagByte = take(1);
    const unsigned flags = flagByte.empty() ? 0 : static_cast<unsigned char>(flagByte[0]);
    in.resetFirst = (flags & 1) != 0;
    in.secondSweep = (flags & 2) != 0;
    in.resetSecond = (flags & 4) != 0;
    in.file = bytes;
    return in;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsConversionError(std::string_view message) {
    return StartsWith(message, "'") && EndsWith(message, "' is not a valid floating point value");
}

// The state the sweep loop keeps from one sweep to the next.
struct Loop {
    belvane::LevelTexts list;
    belvane::SweepArrays arrays;
    belvane::MonitorList monitor;
};

// Reading: the file and the same bytes in memory give the same items, and
// both what the plain rules give (the model knows no byte-order marks: a
// UTF-8 mark is dropped first, UTF-16 texts are only read both ways).
int Read(Loop& loop, std::string_view file) {
    const std::string folder = FuzzFolder();
    belvane::fuzz::WriteBytes(folder + "scan.csv", file);
    const int highIndex = belvane::ReadScanFile(loop.list, folder);
    FUZZ_CHECK(highIndex == static_cast<int>(loop.list.count()) - 1);

    belvane::LevelTexts fromMemory;
    FUZZ_CHECK(fromMemory.assignFromScanText(file) == highIndex);
    const std::vector<std::string> items = Items(loop.list);
    FUZZ_CHECK(Items(fromMemory) == items);
    if (StartsWith(file, "\xEF\xBB\xBF")) {
        FUZZ_CHECK(belvane::test::ModelItems(std::string(file.substr(3))) == items);
    } else if (!StartsWith(file, "\xFF\xFE") && !StartsWith(file, "\xFE\xFF")) {
        FUZZ_CHECK(belvane::test::ModelItems(std::string(file)) == items);
    }
    return highIndex;
}

// What the panel's values ask of rtl_power, when the checks before a start
// let it start at all (with AGC, so that the gain plays no part).
std::optional<belvane::SweepRequest> Request(const Input& in) {
    belvane::ScanSettings settings;
    settings.FromMHZ = in.fromHz;
    settings.TillMHZ = in.tillHz;
    settings.StepSize = in.step;
    settings.TunerAGC = true;
    try {
        const belvane::SweepRequest request = belvane::CheckScanSettings(settings);
        FUZZ_CHECK(request.fromHz == in.fromHz && request.tillHz == in.tillHz);
        FUZZ_CHECK(request.fromHz < request.tillHz && request.stepHz >= 1);
        FUZZ_CHECK(belvane::ParseStepText(in.step) == request.stepHz);
        return request;
    } catch (const belvane::Error& error) {
        FUZZ_CHECK(StartsWith(error.what(), "Invalid range: ") ||
                   StartsWith(error.what(), "Invalid step \""));
        return std::nullopt;
    }
}

// The bounded read and the completeness check: a sweep passes whole, with
// the items the unbounded read gives, hops from FromMHZ to TillMHZ and no
// more levels than the range and step allow; anything else raises one of
// the reader's messages and leaves the list empty, so nothing of it can be
// shown.
bool ReadWhole(Loop& loop, const belvane::SweepRequest& request, int unboundedHighIndex) {
    const std::vector<std::string> unbounded = Items(loop.list);
    int highIndex = -1;
    try {
        highIndex = belvane::ReadRtlPowerSweep(loop.list, FuzzFolder(), request);
    } catch (const belvane::Error& error) {
        const std::string_view message = error.what();
        FUZZ_CHECK(
            StartsWith(message, "rtl_power wrote an incomplete sweep: ") ||
            StartsWith(message, "The scan file holds ") ||
            StartsWith(message, "The scan file \"" + FuzzFolder() + "scan.csv\" is larger "));
        FUZZ_CHECK(loop.list.count() == 0);
        return false;
    }
    FUZZ_CHECK(highIndex == unboundedHighIndex && Items(loop.list) == unbounded);
    const std::vector<belvane::SweepRow>& rows = loop.list.rows();
    FUZZ_CHECK(!belvane::FindSweepFault(request, rows).has_value());
    if (rows.empty()) {
        return true;
    }
    std::size_t levels = 0;
    for (const belvane::SweepRow& row : rows) {
        FUZZ_CHECK(row.hasHop && row.ended && row.lowHz <= row.highHz);
        levels += row.levels;
    }
    FUZZ_CHECK(levels <= belvane::MaxSweepLevels(request, rows.size()));
    const double slack = static_cast<double>(rows.size());
    const double firstWithin = std::max<double>(request.stepHz, rows.front().binHz) + slack;
    const double lastWithin = std::max<double>(request.stepHz, rows.back().binHz) + slack;
    FUZZ_CHECK(std::fabs(rows.front().lowHz - request.fromHz) <= firstWithin);
    FUZZ_CHECK(std::fabs(rows.back().highHz - request.tillHz) <= lastWithin);
    return true;
}

// Levels: each bin holds its item's value (-1 for the texts of non-finite
// levels), and the held maximum is the larger of the level and the maximum
// before (-127 dB after a reset, 0 dB for a bin the last sweep did not have).
// A bad item ends the step with the conversion error.
bool Parse(Loop& loop, int highIndex, bool reset) {
    const std::vector<double> before = loop.arrays.MaxLevels;
    loop.arrays.ResetMaxPending = reset;
    belvane::SizeArrays(loop.arrays, highIndex);
    const std::size_t count = highIndex < 0 ? 0 : static_cast<std::size_t>(highIndex) + 1;
    FUZZ_CHECK(loop.arrays.HighIndex == (highIndex < 0 ? -1 : highIndex));
    FUZZ_CHECK(loop.arrays.Levels.size() == count && loop.arrays.MaxLevels.size() == count);
    FUZZ_CHECK(loop.arrays.BinFrequencies.size() == count && loop.arrays.PeakFlags.size() == count);
    FUZZ_CHECK(!loop.arrays.ResetMaxPending);
    try {
        belvane::ParseLevels(loop.list, highIndex, loop.arrays);
    } catch (const belvane::Error& error) {
        FUZZ_CHECK(IsConversionError(error.what()));
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double level = loop.arrays.Levels[i];
        FUZZ_CHECK(std::isfinite(level));
        FUZZ_CHECK(level == belvane::ParseLevelText(loop.list.item(i)));
        const double old = reset ? belvane::kResetMaxLevel : i < before.size() ? before[i] : 0.0;
        FUZZ_CHECK(loop.arrays.MaxLevels[i] == std::max(old, level));
    }
    return true;
}

bool IsPeakError(std::string_view message) {
    return message == "Floating point division by zero" ||
           message == "Invalid floating point operation" || message == "Division by zero" ||
           (StartsWith(message, "'") && EndsWith(message, "' is not a valid integer value"));
}

// Peaks: the marks follow the plain rule, the bins run from FromMHZ towards
// TillMHZ, and every marked bin's rounded frequency is in the monitor list.
void Peaks(Loop& loop, const Input& in) {
    const belvane::SweepArrays& arrays = loop.arrays;
    const int highIndex = arrays.HighIndex;
    belvane::PeakStatus status;
    try {
        status = belvane::FindPeaks(loop.arrays, in.fromHz, in.tillHz, in.step, loop.monitor);
    } catch (const belvane::Error& error) {
        FUZZ_CHECK(IsPeakError(error.what()));
        return;
    }
    FUZZ_CHECK(status.bins == "FFT bins: " + std::to_string(highIndex));
    FUZZ_CHECK(StartsWith(status.step, "Step: ") && EndsWith(status.step, " Hz"));
    if (highIndex < 0) {
        return;
    }
    const auto count = static_cast<std::size_t>(highIndex) + 1;
    const std::vector<double> levels(arrays.Levels.begin(),
                                     arrays.Levels.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<int> marked;
    for (std::size_t i = 0; i < count; ++i) {
        FUZZ_CHECK(arrays.PeakFlags[i] <= 1);
        if (arrays.PeakFlags[i] != 0) {
            marked.push_back(static_cast<int>(i));
        }
    }
    FUZZ_CHECK(marked == belvane::test::ModelPeaks(levels));

    const double first = arrays.BinFrequencies[0];
    const double last = arrays.BinFrequencies[count - 1];
    FUZZ_CHECK(first == in.fromHz);
    // Repeated addition of the step drifts by a few rounding errors per bin.
    const double tolerance = 1.0 + 1e-12 * static_cast<double>(count) * 4.3e9;
    FUZZ_CHECK(std::fabs(last - in.tillHz) <= tolerance);
    const std::vector<std::string>& entries = loop.monitor.entries();
    for (const int bin : marked) {
        const double frequency = arrays.BinFrequencies[static_cast<std::size_t>(bin)];
        const std::string text = std::to_string(belvane::RoundToStep(frequency, in.step));
        FUZZ_CHECK(std::binary_search(entries.begin(), entries.end(), text));
    }
}

// The monitor list: sorted by text and free of repeats; its numeric order is
// a permutation sorted by value; the saved file holds that order line by line.
void Monitor(const belvane::MonitorList& monitor) {
    const std::vector<std::string>& entries = monitor.entries();
    FUZZ_CHECK(monitor.count() == entries.size());
    FUZZ_CHECK(std::adjacent_find(entries.begin(), entries.end(), std::greater_equal<>()) ==
               entries.end());
    const std::vector<std::string> numeric = monitor.numericOrder();
    FUZZ_CHECK(numeric.size() == entries.size());
    FUZZ_CHECK(std::is_permutation(numeric.begin(), numeric.end(), entries.begin()));
    FUZZ_CHECK(std::is_sorted(
        numeric.begin(), numeric.end(),
        [](const std::string& a, const std::string& b) { return std::stoll(a) < std::stoll(b); }));
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const long long a = std::stoll(entries[i - 1]);
        const long long b = std::stoll(entries[i]);
        FUZZ_CHECK(belvane::CompareNumeric(monitor, i - 1, i) == (a < b ? -1 : a > b ? 1 : 0));
    }
    const std::string path = FuzzFolder() + "monitor.txt";
    monitor.saveToFile(path);
    std::string expected;
    for (const std::string& entry : numeric) {
        expected += entry + "\n";
    }
    FUZZ_CHECK(belvane::fuzz::ReadBytes(path) == expected);
}

// A sweep that the checks before a start refuse is read unbounded (that
// read's rules still hold for every text); one they let start must also
// pass the bounded read and the completeness check before its levels are
// used, as in the sweep loop.
void Sweep(Loop& loop, const Input& in, std::string_view file, bool reset) {
    const int highIndex = Read(loop, file);
    const std::optional<belvane::SweepRequest> request = Request(in);
    const bool whole = !request || ReadWhole(loop, *request, highIndex);
    if (whole && Parse(loop, highIndex, reset)) {
        Peaks(loop, in);
    }
    Monitor(loop.monitor);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = Decode(data, size);
    Loop loop;
    Sweep(loop, in, in.file, in.resetFirst);
    if (in.secondSweep) {
        Sweep(loop, in, in.file.substr(0, in.file.size() / 2), in.resetSecond);
    }
    return 0;
}
