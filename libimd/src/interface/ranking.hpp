// Ranking of a result's transmitters by exposure to the result's own products.
// SPDX-License-Identifier: MIT
#pragma once

#include "search.hpp"

#include <cstdint>

namespace imd {

// Exposure of transmitter t: each product p of the three sets adds
// max(0, 100 + |t - p| * k) with k the double nearest to -1/30000, summed per
// set, then (fifth + three-transmitter) + two-transmitter third order.
double exposureScore(const ImdFreeTxs& result, Freq t);

// The score rounded half away from zero, saturated to the signed 64-bit range.
std::int64_t rankKey(double score);

// The transmitter list ordered by rank key, ties in list order.
FreqVec rankedTxs(const ImdFreeTxs& result);

} // namespace imd
