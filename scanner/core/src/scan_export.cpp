#include <algorithm>
#include <belvane/error.h>
#include <belvane/scan_export.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace belvane {
namespace {

// Frequencies are written in units of 100 Hz: the fourth decimal of MHz.
constexpr double kUnitHz = 100.0;
constexpr std::int64_t kUnitsPerMHz = 10000;

// Longest line: sign, 15 digits of MHz, '.', 4 decimals, ',', a level of
// at most 310 digits before its decimal point, '.', 1 decimal, '\n'.
constexpr std::size_t kMaxLineBytes = 1 + 15 + 1 + 4 + 1 + 1 + 310 + 2 + 1;

// The frequency in 100 Hz units, halves away from zero; nothing for a
// frequency that no line can carry.
bool FrequencyUnits(double hz, std::int64_t& units) {
    const double scaled = hz / kUnitHz;
    if (!std::isfinite(scaled) || std::abs(scaled) >= 9.0e17) {
        return false;
    }
    units = std::llround(scaled);
    return true;
}

// Appends "MHz" with 4 decimals from 100 Hz units, without the locale.
char* PutMegahertz(char* out, char* end, std::int64_t units) {
    if (units < 0) {
        *out++ = '-';
        units = -units;
    }
    out = std::to_chars(out, end, units / kUnitsPerMHz).ptr;
    *out++ = '.';
    const auto decimals = static_cast<int>(units % kUnitsPerMHz);
    out[0] = static_cast<char>('0' + decimals / 1000);
    out[1] = static_cast<char>('0' + decimals / 100 % 10);
    out[2] = static_cast<char>('0' + decimals / 10 % 10);
    out[3] = static_cast<char>('0' + decimals % 10);
    return out + 4;
}

// Appends the level with 1 decimal; std::to_chars rounds the exact binary
// value and never looks at the locale, unlike printf.
char* PutLevel(char* out, char* end, double db) {
    char* const start = out;
    out = std::to_chars(out, end, db, std::chars_format::fixed, 1).ptr;
    if (std::string_view(start, static_cast<std::size_t>(out - start)) == "-0.0") {
        std::copy_n("0.0", 3, start);
        out = start + 3;
    }
    return out;
}

void AppendLine(std::string& text, std::int64_t units, double db) {
    char line[kMaxLineBytes];
    char* const end = line + sizeof line;
    char* out = PutMegahertz(line, end, units);
    *out++ = ',';
    out = PutLevel(out, end, db);
    *out++ = '\n';
    text.append(line, static_cast<std::size_t>(out - line));
}

} // namespace

std::string FormatScanExport(std::span<const double> frequenciesHz,
                             std::span<const double> levelsDb) {
    if (frequenciesHz.size() != levelsDb.size()) {
        throw std::invalid_argument("FormatScanExport: as many frequencies as levels");
    }
    struct Bin {
        std::int64_t units;
        double db;
    };
    // The sweep's bins come in ascending frequency; only another order needs
    // the copy and the sort.
    std::vector<Bin> bins;
    bins.reserve(frequenciesHz.size());
    bool ascending = true;
    for (std::size_t i = 0; i < frequenciesHz.size(); ++i) {
        Bin bin{0, levelsDb[i]};
        // Non-finite values never reach the arrays; no line could carry one.
        if (!FrequencyUnits(frequenciesHz[i], bin.units) || !std::isfinite(bin.db)) {
            continue;
        }
        ascending = ascending && (bins.empty() || bins.back().units <= bin.units);
        bins.push_back(bin);
    }
    if (!ascending) {
        std::stable_sort(bins.begin(), bins.end(),
                         [](const Bin& a, const Bin& b) { return a.units < b.units; });
    }

    std::string text;
    text.reserve(bins.size() * 18);
    for (std::size_t i = 0; i < bins.size();) {
        double highest = bins[i].db;
        std::size_t next = i + 1;
        for (; next < bins.size() && bins[next].units == bins[i].units; ++next) {
            highest = std::max(highest, bins[next].db);
        }
        AppendLine(text, bins[i].units, highest);
        i = next;
    }
    return text;
}

std::string FormatFrequencyList(std::span<const std::string> entries) {
    std::vector<std::int64_t> units;
    units.reserve(entries.size());
    for (const std::string& entry : entries) {
        std::int64_t hz = 0;
        const char* const end = entry.data() + entry.size();
        const auto result = std::from_chars(entry.data(), end, hz);
        if (entry.empty() || result.ec != std::errc() || result.ptr != end) {
            throw Error("'" + Excerpt(entry) + "' is not a frequency in Hz");
        }
        // Whole Hz to 100 Hz units, halves away from zero, in integers so
        // that no frequency loses a digit on the way.
        const std::int64_t magnitude = hz < 0 ? -(hz / 100) : hz / 100;
        const std::int64_t rest = hz < 0 ? -(hz % 100) : hz % 100;
        const std::int64_t rounded = magnitude + (rest >= 50 ? 1 : 0);
        units.push_back(hz < 0 ? -rounded : rounded);
    }
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());

    std::string text;
    text.reserve(units.size() * 12);
    char line[32];
    for (const std::int64_t value : units) {
        char* out = PutMegahertz(line, line + sizeof line, value);
        *out++ = '\n';
        text.append(line, static_cast<std::size_t>(out - line));
    }
    return text;
}

} // namespace belvane
