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

struct ScoredTx {
    Freq frequency;
    std::uint64_t score;
};

} // namespace imd

// The planner result behind the opaque C handle. The ranked lists are what
// callers read; the scored lists carry the same frequencies with their scores.
struct SmartImdFreeTxs {
    ImdFreeTxs lenient;
    ImdFreeTxs moderate;
    ImdFreeTxs strictest;
    imd::FreqVec rankedLenient;
    imd::FreqVec rankedModerate;
    imd::FreqVec rankedStrictest;
    imd::Vec<imd::ScoredTx> scoredLenient;
    imd::Vec<imd::ScoredTx> scoredModerate;
    imd::Vec<imd::ScoredTx> scoredStrictest;
};

namespace imd {

SmartImdFreeTxs smartCalculate(FreqSpan candidates, Freq channelWidth);

// For each f of frequencies: how many entries of the lenient product lists of
// transmitters (every pair's fifth- and third-order products and every
// triple's three-transmitter products, repeats counted separately) lie within
// kProximityWindow of f. transmitters must hold distinct values.
Vec<std::uint64_t> proximityCounts(FreqSpan transmitters, FreqSpan frequencies);

} // namespace imd
