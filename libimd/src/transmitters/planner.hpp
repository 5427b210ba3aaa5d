// Strictness-ranked planning: three searches, one level per frequency, and a
// ranking by the number of nearby products.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"
#include "search.hpp"

#include <cstdint>

namespace imd {

// Built-in parameter sets of the three levels (guards in Hz).
constexpr ImdParams kLenientParams{3, 99000, 0, 0};
constexpr ImdParams kModerateParams{4, 89000, 99000, 0};
constexpr ImdParams kStrictestParams{6, 89000, 49000, 99000};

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

// For each f of frequencies: how many entries of the lenient product lists of
// transmitters (every pair's fifth- and third-order products and every
// triple's three-transmitter products, repeats counted separately) lie within
// kProximityWindow of f. transmitters must hold distinct values.
Vec<std::uint64_t> proximityCounts(FreqSpan transmitters, FreqSpan frequencies);

} // namespace imd
