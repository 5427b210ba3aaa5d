#pragma once

#include <span>
#include <string>

namespace belvane {

// Scan export in the form frequency-coordination software imports as a scan:
// one line "MHz,dB\n" per bin in ascending frequency, the frequency in MHz
// with 4 decimals (rounded to 100 Hz, halves away from zero) and the level
// with 1 decimal (the exact value rounded to nearest), '.' as the decimal
// separator whatever the locale, no header. Bins whose frequencies round to
// the same 4-decimal MHz value are merged into one line with the highest of
// their levels, since those programs take one level per frequency. A level
// that rounds to -0.0 is written 0.0.
// Example: bins 571050000 Hz at -77.24 dB and 571062500 Hz at -77.4 dB give
// "571.0500,-77.2\n571.0625,-77.4\n".
// The two spans must be of equal length; the bins may come in any order.
std::string FormatScanExport(std::span<const double> frequenciesHz,
                             std::span<const double> levelsDb);

// The frequency monitor's list as a frequency list for inclusion or exclusion
// lists: one frequency in MHz with 4 decimals per line ("98.5000\n"),
// ascending, each value once. `entries` are the list's decimal texts in Hz
// (MonitorList entries); raises Error("'<entry>' is not a frequency in Hz")
// for one that is no whole number.
std::string FormatFrequencyList(std::span<const std::string> entries);

} // namespace belvane
