// Strictness-ranked planning: three searches, one level per frequency, and a
// ranking by the number of nearby products.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"
#include "products.hpp"
#include "search.hpp"

#include <cstdint>

namespace imd {

// Built-in parameter sets of the three levels (guards in Hz).
constexpr ImdParams kLenientParams{3, 99000, 0, 0};
constexpr ImdParams kModerateParams{4, 89000, 99000, 0};
constexpr ImdParams kStrictestParams{6, 89000, 49000, 99000};

// Every frequency that the moderate and strictest searches see passed the
// lenient search, which tested it against a superset of what they have chosen
// before it (their candidates are the lenient list, in its order), under the
// same channel rule and the same two-transmitter third-order guard. Each test
// can only fail on more transmitters, never on fewer, so in those two searches
// the third-order test always passes, and they select exactly what they select
// without it: the planner runs them with the kinds it adds only.
constexpr ImdParams kModerateBeyondLenient{0, 89000, 0, 0};
constexpr ImdParams kStrictestBeyondLenient{2, 89000, 49000, 0};

static_assert(guardFor(kModerateParams, ProductKind::TwoTxThirdOrder) ==
              guardFor(kLenientParams, ProductKind::TwoTxThirdOrder));
static_assert(guardFor(kStrictestParams, ProductKind::TwoTxThirdOrder) ==
              guardFor(kLenientParams, ProductKind::TwoTxThirdOrder));
static_assert(guardFor(kModerateBeyondLenient, ProductKind::TwoTxFifthOrder) ==
                  guardFor(kModerateParams, ProductKind::TwoTxFifthOrder) &&
              !guardFor(kModerateBeyondLenient, ProductKind::ThreeTxThirdOrder) &&
              !guardFor(kModerateParams, ProductKind::ThreeTxThirdOrder) &&
              !guardFor(kModerateBeyondLenient, ProductKind::TwoTxThirdOrder));
static_assert(guardFor(kStrictestBeyondLenient, ProductKind::TwoTxFifthOrder) ==
                  guardFor(kStrictestParams, ProductKind::TwoTxFifthOrder) &&
              guardFor(kStrictestBeyondLenient, ProductKind::ThreeTxThirdOrder) ==
                  guardFor(kStrictestParams, ProductKind::ThreeTxThirdOrder) &&
              !guardFor(kStrictestBeyondLenient, ProductKind::TwoTxThirdOrder));

// A product of the lenient set within this distance (inclusive) of a
// frequency counts towards its score.
constexpr Freq kProximityWindow = 125000;

} // namespace imd

// The planner result behind the opaque C handle: the three ranked lists that
// callers read. The searches behind them and their product sets are not kept.
struct SmartImdFreeTxs {
    imd::FreqVec rankedLenient;
    imd::FreqVec rankedModerate;
    imd::FreqVec rankedStrictest;
};

namespace imd {

SmartImdFreeTxs smartCalculate(FreqSpan candidates, Freq channelWidth);

// How many entries of the lenient product lists of a transmitter list lie
// within kProximityWindow of a frequency: the list's values and the sums of its
// pairs sorted once, then one pass over the values per frequency.
class ProximityCounter {
public:
    // transmitters must hold distinct values.
    explicit ProximityCounter(FreqSpan transmitters);

    std::uint64_t count(Freq f) const;

private:
    FreqVec m_values;   // ascending
    FreqVec m_pairSums; // ascending, of distinct members, where they fit
};

// For each f of frequencies: how many entries of the lenient product lists of
// transmitters (every pair's fifth- and third-order products and every
// triple's three-transmitter products, repeats counted separately) lie within
// kProximityWindow of f. transmitters must hold distinct values.
Vec<std::uint64_t> proximityCounts(FreqSpan transmitters, FreqSpan frequencies);

} // namespace imd
