#pragma once

#include <belvane/scan_file.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belvane {

// Sorted (by text), duplicate-free list of decimal frequency texts (Hz) of the
// peaks found so far.
class MonitorList {
public:
    // Entries above this count empty the list at the next cap check.
    static constexpr std::size_t kCapacity = 25000;

    // Adds the text unless the list holds it already. A sweep can add
    // hundreds of thousands of peaks, so new texts are gathered and merged
    // into the sorted entries in batches; every reading call sees the list
    // sorted by text and duplicate-free.
    void add(std::string_view text);
    void clear();
    std::size_t count() const;
    const std::string& entry(std::size_t index) const;
    // The entries in text order.
    const std::vector<std::string>& entries() const;

    // The check ShowMonitorList makes once per sweep: empties the list when it
    // holds more than 25000 entries. Returns true when it emptied it.
    bool enforceCapacity();

    // A copy of the entries in ascending numeric order (for the list box and
    // the text file); the list itself stays in text order.
    std::vector<std::string> numericOrder() const;

    // Writes the entries in ascending numeric order, one per line ("\n"), to
    // the file, replacing it whole or not at all (WriteFileAtomically).
    // Raises Error("Cannot create file \"<path>\". <reason>") when the new
    // file cannot be created and Error("Cannot write file \"<path>\".
    // <reason>") when writing it fails (a full disk); the old file is then
    // unchanged, and the list stays sorted and duplicate-free either way.
    void saveToFile(const std::string& path) const;

private:
    void merge() const;

    // Entries [0, m_sorted) are sorted and unique; later ones are new texts
    // not yet merged (none of them in the sorted part).
    mutable std::vector<std::string> m_entries;
    mutable std::size_t m_sorted = 0;
};

// Integer value of entry a minus that of entry b, as its sign (-1, 0, 1);
// computed in 64 bits so that no pair of 32-bit frequencies overflows.
int CompareNumeric(const MonitorList& list, std::size_t a, std::size_t b);

// The frequency rounded to the nearest multiple of the step given by the
// StepSize text: "<n>k"/"<n>K" is n*1000 Hz, "<n>m"/"<n>M" n*1000000 Hz (in
// 32-bit arithmetic), any other last character a step of 1 Hz, an empty text
// the result 0. A tie goes to the lower multiple. The result has 64 bits, as
// frequencies beyond 2.1 GHz need.
// Raises Error("'<n>' is not a valid integer value") when the part before a
// suffix is not a whole number, Error("Division by zero") for a zero step,
// Error("Invalid floating point operation") for a frequency that is not
// finite or beyond 64-bit integers.
std::int64_t RoundToStep(double frequency, std::string_view stepSize);

// Status texts of a FindPeaks run, for status panels 1 and 2.
struct PeakStatus {
    std::string step; // "Step: %.3f Hz" (with DecimalSeparator())
    std::string bins; // "FFT bins: <HighIndex>"
};

// Bin frequencies from fromHz to tillHz, peak marks, monitor list feed.
// A bin is a peak when no neighbour within five bins on either side (the last
// bin never serves as a neighbour) is higher, no neighbour to its right is
// equal, and its neighbours spread over at least 5 dB. Each peak's frequency,
// rounded by RoundToStep(stepSize), is added to `monitor`.
// With HighIndex 0 it raises Error("Floating point division by zero")
// (fromHz != tillHz) or Error("Invalid floating point operation"); errors of
// RoundToStep arise at the first peak.
PeakStatus FindPeaks(SweepArrays& arrays, std::int64_t fromHz, std::int64_t tillHz,
                     std::string_view stepSize, MonitorList& monitor);

} // namespace belvane
