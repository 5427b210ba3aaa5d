#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belvane {

// The current local time in the C library locale's long time format ("%X")
// and the current local date in its short date format ("%x"), in the
// locale's encoding.
std::string LocalLongTime();
std::string LocalShortDate();

// The common part of the names of an exported picture pair ("spectrum_" and
// "waterfall_" go in front): "<from>-<till>_<time>_<date>.bmp", the time with
// every ':' removed and the date with every date separator removed.
// 88000000, 108000000, "14:05:09", "14.12.2026"
//   -> "88000000-108000000_140509_14122026.bmp".
// The C library tells the short date's format but not its separator; a short
// date is the day, month and year in digits with the same separator between
// them, so the separator is its first character that is no digit (the
// whole UTF-8 sequence when it is not ASCII). A date without one is kept.
std::string PictureBaseName(std::int64_t fromHz, std::int64_t tillHz, std::string_view longTime,
                            std::string_view shortDate);

} // namespace belvane
