// SPDX-License-Identifier: MIT
#include "ranking.hpp"

#include "products.hpp"
#include "radix_sort.hpp"

#include <algorithm>
#include <cmath>

namespace imd {
namespace {

constexpr double kSlope = -3.3333333333333335e-05;

// Products farther than this add nothing: 100 + d * kSlope is below zero from
// d = 3000000 on. The window is a little wider so that every term that can be
// positive is summed; terms found negative inside it are clamped like all others.
constexpr Freq kReach = 3000100;

// Sum of the terms of the products of one set (sorted) around t. Products
// outside the window add exactly zero, so leaving them out changes nothing.
double setSum(const FreqVec& products, Freq t) {
    Freq lo;
    Freq hi;
    freqWindow(t, kReach, lo, hi);
    double sum = 0.0;
    for (auto it = std::lower_bound(products.begin(), products.end(), lo);
         it != products.end() && *it <= hi; ++it) {
        const double d = static_cast<double>(absDiff(t, *it));
        // Two separately rounded operations, never fused.
        volatile double scaled = d * kSlope;
        const double term = 100.0 + scaled;
        if (term > 0.0) {
            sum += term;
        }
    }
    return sum;
}

} // namespace

double exposureScore(const ImdFreeTxs& result, Freq t) {
    return (setSum(result.twoTxFifthOrder, t) + setSum(result.threeTxThirdOrder, t)) +
           setSum(result.twoTxThirdOrder, t);
}

std::int64_t rankKey(double score) {
    const double r = std::round(score);
    if (std::isnan(r)) {
        return 0;
    }
    if (r >= 9223372036854775807.0) {
        return INT64_MAX;
    }
    if (r <= -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(r);
}

FreqVec rankedTxs(const ImdFreeTxs& result) {
    Vec<std::int64_t> keys;
    keys.reserve(result.txs.size());
    for (Freq t : result.txs) {
        keys.push_back(rankKey(exposureScore(result, t)));
    }
    return orderedByKey(result.txs, keys);
}

} // namespace imd
