#pragma once

#include <belvane/sweep_check.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belvane {

// The list of level texts of one sweep: every level field of scan.csv in file
// order. All items live in one character buffer (plus one offset/length pair
// per item), so a sweep of millions of levels costs no allocation per item and
// a reused list keeps its storage.
class LevelTexts {
public:
    LevelTexts();

    void clear();
    std::size_t count() const { return m_items.size(); }
    // Item i (0-based); valid until the list is changed.
    std::string_view item(std::size_t index) const;
    // Replaces item i by the text "-1.00" (the only replacement a sweep makes).
    void replaceByMinusOne(std::size_t index);

    // Fills the list from the text of a scan file (bytes as read, a byte-order
    // mark included): drops the six leading fields of every line, joins the
    // rests with ", " and splits the result at commas (double quotes quote).
    // Returns count() - 1. Records every line that is not empty as a
    // SweepRow (see rows()). With a request, a text of more levels than
    // MaxSweepLevels allows raises Error("The scan file holds <n> levels, more
    // than a sweep of <span> MHz in steps of <step> Hz can hold (<most>)")
    // before the list is allocated; a text beyond 4 GiB raises
    // Error("The scan file is too large").
    int assignFromScanText(std::string_view fileBytes,
                           const std::optional<SweepRequest>& request = std::nullopt);

    // Same, reading the regular file at `path` straight into the list's
    // buffer. Raises Error("Cannot open file \"<path>\". <reason>") when it
    // cannot be read or is no regular file (a FIFO or device is refused
    // before it is read, so it never blocks); with a request, a file larger
    // than MaxScanFileBytes raises Error("The scan file \"<path>\" is larger
    // than a sweep of <span> MHz in steps of <step> Hz can be (<size>)")
    // before it is read. The list is then empty.
    int readScanFile(const std::string& path,
                     const std::optional<SweepRequest>& request = std::nullopt);

    // The lines of the latest text that are not empty, with their hop fields
    // and level counts, for the completeness check.
    const std::vector<SweepRow>& rows() const { return m_rows; }

    // Capacity in bytes held by the buffers (for the benchmark's reuse check).
    std::size_t storageBytes() const;

private:
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    int joinAndSplit(std::size_t contentStart, const std::optional<SweepRequest>& request);
    std::size_t joinLevelFields(std::size_t target, std::size_t source);
    void split(const std::optional<SweepRequest>& request);

    std::string m_text; // starts with "-1.00", then the joined text of the file
    std::vector<Span> m_items;
    std::vector<SweepRow> m_rows;
};

// A hop field of a scan file line (lowest or highest frequency, bin width):
// a finite decimal number with blanks and control characters around it.
bool ParseHopField(const char* begin, const char* end, double& value);

// Per-bin arrays of the latest sweep, all of length HighIndex + 1 after
// SizeArrays. Resizing keeps the storage, so sweeps of equal size allocate
// nothing.
struct SweepArrays {
    std::vector<double> Levels;          // dB, level of each bin in the latest sweep
    std::vector<double> MaxLevels;       // dB, highest level since the last reset
    std::vector<double> BinFrequencies;  // Hz, filled by FindPeaks
    std::vector<std::uint8_t> PeakFlags; // 1 = marked peak, filled by FindPeaks
    int HighIndex = -1;                  // number of levels minus one, -1 for none
    // Set whenever a scan setting changes or scanning starts; SizeArrays then
    // resets the held maximums to -127 dB and clears it.
    bool ResetMaxPending = false;
};

// Held maximum after a reset, dB.
inline constexpr double kResetMaxLevel = -127.0;

// Reads programFolder + "scan.csv" (programFolder ends with '/') into the list
// and returns HighIndex (count - 1, -1 for a file without values). Raises
// Error("Cannot open file \"<path>\". <reason>") when the file cannot be
// read; the list is then empty.
int ReadScanFile(LevelTexts& list, const std::string& programFolder);

// ReadScanFile bounded by the request (see LevelTexts::readScanFile), then
// the completeness check of the rows: a cut or foreign file raises
// Error("rtl_power wrote an incomplete sweep: <covered> of <span> MHz
// (<reason>)") before anything of it reaches the arrays, the reason being
// "the disk holding scan.csv is full" when the program folder's file system
// has less than kFullDiskBytes left, else what the check found. An empty
// file still gives HighIndex -1, and an empty line between hops still
// fails only when its empty level is converted.
int ReadRtlPowerSweep(LevelTexts& list, const std::string& programFolder,
                      const SweepRequest& request);

// The bytes of the scan file at `path`, at most maxBytes of them (for one
// sweep, MaxScanFileBytes(request)), with the errors of
// LevelTexts::readScanFile, for a reader that arranges them before the list
// takes them.
std::string ReadScanBytes(const std::string& path, const SweepRequest& request,
                          std::size_t maxBytes);

// Free space below which a cut scan file is put down to a full disk: less
// than rtl_power's output buffer, so its next write failed.
inline constexpr std::uint64_t kFullDiskBytes = 64 * 1024;

// "the disk holding scan.csv is full" when the file system of `folder` has
// less than kFullDiskBytes available to the user, else an empty text.
std::string FullDiskCause(const std::string& folder);

// Gives the four arrays the length highIndex + 1 (kept values below, 0.0 /
// false for added elements) and stores highIndex in arrays.HighIndex. If
// ResetMaxPending is set, it is cleared and every MaxLevels element becomes
// -127.0.
void SizeArrays(SweepArrays& arrays, int highIndex);

// Sets the process-wide decimal separator to '.', then converts items 0 ..
// highIndex into Levels and raises MaxLevels where a level exceeds it. The
// items "-1.#J", "-inf", "inf", "-nan" and "nan" (non-finite levels as the C
// libraries print them) are replaced in the list by "-1.00" and give -1.0.
// Raises Error("'<item>' is not a valid floating point value") for an item
// that is no decimal number (also an empty one); bins before it hold the new
// values.
void ParseLevels(LevelTexts& list, int highIndex, SweepArrays& arrays);

// Converts one level text by ParseLevels' rules (blanks and control
// characters at both ends ignored, '.' as separator, optional sign and
// exponent); raises the same error.
double ParseLevelText(std::string_view text);

} // namespace belvane
