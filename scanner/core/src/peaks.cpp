#include <algorithm>
#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/number_format.h>
#include <belvane/peaks.h>
#include <charconv>
#include <cmath>
#include <optional>

namespace belvane {
namespace {

// Neighbours from five bins below to five bins above a bin.
constexpr int kPeakWindow = 10;
// Spread the neighbours of a peak must reach, dB.
constexpr double kPeakThreshold = 5.0;
// Start values of the neighbours' maximum and minimum, dB: a floor below
// -127 dB or above 127 dB counts as spread against these.
constexpr double kNeighbourMaxStart = -127.0;
constexpr double kNeighbourMinStart = 127.0;

std::int64_t EntryValue(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A whole number as the step text gives it: optional sign, decimal digits,
// within 32 bits.
std::optional<std::int32_t> ParseStepNumber(std::string_view text) {
    std::string_view digits = text;
    if (digits.size() > 1 && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void MonitorList::add(std::string_view text) {
    const auto sortedEnd = m_entries.begin() + static_cast<std::ptrdiff_t>(m_sorted);
    const auto at =
        std::lower_bound(m_entries.begin(), sortedEnd, text,
                         [](const std::string& entry, std::string_view t) { return entry < t; });
    if (at != sortedEnd && *at == text) {
        return;
    }
    m_entries.emplace_back(text);
    // Merging once the new part is as large as the sorted one keeps a run of
    // additions at O(n log n).
    if (m_entries.size() - m_sorted > std::max<std::size_t>(64, m_sorted)) {
        merge();
    }
}

void MonitorList::merge() const {
    if (m_sorted == m_entries.size()) {
        return;
    }
    const auto middle = m_entries.begin() + static_cast<std::ptrdiff_t>(m_sorted);
    std::sort(middle, m_entries.end());
    m_entries.erase(std::unique(middle, m_entries.end()), m_entries.end());
    std::inplace_merge(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_sorted),
                       m_entries.end());
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end()), m_entries.end());
    m_sorted = m_entries.size();
}

void MonitorList::clear() {
    m_entries.clear();
    m_sorted = 0;
}

std::size_t MonitorList::count() const {
    merge();
    return m_entries.size();
}

const std::string& MonitorList::entry(std::size_t index) const {
    merge();
    return m_entries.at(index);
}

const std::vector<std::string>& MonitorList::entries() const {
    merge();
    return m_entries;
}

bool MonitorList::enforceCapacity() {
    if (count() > kCapacity) {
        clear();
        return true;
    }
    return false;
}

std::vector<std::string> MonitorList::numericOrder() const {
    std::vector<std::string> sorted = entries();
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return EntryValue(a) < EntryValue(b);
    });
    return sorted;
}

void MonitorList::saveToFile(const std::string& path) const {
    // The list itself is never reordered for the file, so it stays sorted
    // and duplicate-free also when writing fails.
    std::string text;
    for (const std::string& line : numericOrder()) {
        text += line;
        text += '\n';
    }
    WriteFileOrRaise(path, text);
}

int CompareNumeric(const MonitorList& list, std::size_t a, std::size_t b) {
    const std::int64_t difference = EntryValue(list.entry(a)) - EntryValue(list.entry(b));
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

std::int64_t RoundToStep(double frequency, std::string_view stepSize) {
    if (stepSize.empty()) {
        return 0;
    }
    std::int64_t step = 1;
    const char suffix = stepSize.back();
    std::uint32_t multiplier = 0;
    if (suffix == 'k' || suffix == 'K') {
        multiplier = 1000U;
    } else if (suffix == 'm' || suffix == 'M') {
        multiplier = 1000000U;
    }
    if (multiplier != 0) {
        const std::string_view number = stepSize.substr(0, stepSize.size() - 1);
        const std::optional<std::int32_t> value = ParseStepNumber(number);
        if (!value) {
            throw Error("'" + Excerpt(number) + "' is not a valid integer value");
        }
        // Formed in 32-bit arithmetic (wrapping), then widened.
        const std::uint32_t product = static_cast<std::uint32_t>(*value) * multiplier;
        step = static_cast<std::int32_t>(product);
    }
    if (step == 0) {
        throw Error("Division by zero");
    }
    // Rounding a frequency that no 64-bit integer holds fails as the
    // floating-point unit would.
    const double rounded = std::nearbyint(frequency);
    if (!(rounded > -9.2e18 && rounded < 9.2e18)) {
        throw Error("Invalid floating point operation");
    }
    const auto a = static_cast<std::int64_t>(rounded);
    const std::int64_t r = a % step;
    const std::int64_t down = a - r;
    const std::int64_t up = down + step;
    const std::int64_t result = (up - a < a - down) ? up : down;
    return result;
}

PeakStatus FindPeaks(SweepArrays& arrays, std::int64_t fromHz, std::int64_t tillHz,
                     std::string_view stepSize, MonitorList& monitor) {
    const int highIndex = arrays.HighIndex;
    const auto count = highIndex < 0 ? std::size_t{0} : static_cast<std::size_t>(highIndex) + 1;
    if (arrays.Levels.size() < count || arrays.BinFrequencies.size() < count ||
        arrays.PeakFlags.size() < count) {
        throw Error("FindPeaks: arrays shorter than HighIndex + 1");
    }
    const std::int64_t span = tillHz - fromHz;
    if (highIndex == 0) {
        throw Error(span != 0 ? "Floating point division by zero"
                              : "Invalid floating point operation");
    }
    const double step = static_cast<double>(span) / highIndex;

    const double* const levels = arrays.Levels.data();
    double* const frequencies = arrays.BinFrequencies.data();
    std::uint8_t* const flags = arrays.PeakFlags.data();
    constexpr int kHalf = kPeakWindow / 2;

    // Bins whose ten neighbours all exist and do not include the last bin.
    // A higher neighbour, or an equal one to the right, means no peak, which
    // is the same as the left maximum exceeding the bin or the right maximum
    // reaching it. Maximum and minimum are taken as shallow trees, so the
    // bins cost a few independent operations instead of a chain of ten.
    static_assert(kHalf == 5, "the trees below take five neighbours a side");
    const int interiorEnd = highIndex - kHalf; // first bin past the interior
    for (int i = kHalf; i < interiorEnd; ++i) {
        const double* const at = levels + i;
        const double level = *at;
        const double l1 = at[-1], l2 = at[-2], l3 = at[-3], l4 = at[-4], l5 = at[-5];
        const double r1 = at[1], r2 = at[2], r3 = at[3], r4 = at[4], r5 = at[5];
        const double maxLeft = std::max(std::max(l1, l2), std::max(std::max(l3, l4), l5));
        const double maxRight = std::max(std::max(r1, r2), std::max(std::max(r3, r4), r5));
        const double minLeft = std::min(std::min(l1, l2), std::min(std::min(l3, l4), l5));
        const double minRight = std::min(std::min(r1, r2), std::min(std::min(r3, r4), r5));
        const bool beaten = (maxLeft > level) | (maxRight >= level);
        const double nmax = std::max(kNeighbourMaxStart, std::max(maxLeft, maxRight));
        const double nmin = std::min(kNeighbourMinStart, std::min(minLeft, minRight));
        const double spread = nmax - nmin;
        flags[i] = static_cast<std::uint8_t>(!beaten & (spread >= kPeakThreshold));
    }

    // The bins near both ends, bin by bin as the rule reads.
    auto edgeBin = [&](int i) {
        const double level = levels[i];
        double nmax = kNeighbourMaxStart;
        double nmin = kNeighbourMinStart;
        for (int k = 0; k <= kPeakWindow; ++k) {
            const int c = i + k - kHalf;
            // The last bin never serves as a neighbour.
            if (c == i || c < 0 || c >= highIndex) {
                continue;
            }
            const double neighbour = levels[c];
            if (neighbour > level) {
                return false;
            }
            // Of equal levels within reach only the rightmost can be a peak.
            if (neighbour == level && c > i) {
                return false;
            }
            nmax = std::max(nmax, neighbour);
            nmin = std::min(nmin, neighbour);
        }
        return nmax - nmin >= kPeakThreshold;
    };
    const int lowEdgeEnd = std::min(kHalf, highIndex + 1);
    for (int i = 0; i < lowEdgeEnd; ++i) {
        flags[i] = edgeBin(i) ? 1 : 0;
    }
    for (int i = std::max(interiorEnd, lowEdgeEnd); i <= highIndex; ++i) {
        flags[i] = edgeBin(i) ? 1 : 0;
    }

    // Frequencies by repeated addition of the step; peaks into the monitor list.
    auto f = static_cast<double>(fromHz);
    for (int i = 0; i <= highIndex; ++i) {
        frequencies[i] = f;
        if (flags[i] != 0) {
            char text[24];
            const auto end = std::to_chars(text, text + sizeof text, RoundToStep(f, stepSize)).ptr;
            monitor.add(std::string_view(text, static_cast<std::size_t>(end - text)));
        }
        f += step;
    }

    return PeakStatus{"Step: " + FormatFixed3(step) + " Hz",
                      "FFT bins: " + std::to_string(highIndex)};
}

} // namespace belvane
