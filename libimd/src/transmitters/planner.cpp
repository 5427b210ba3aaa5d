// SPDX-License-Identifier: MIT
#include "planner.hpp"

#include "products.hpp"
#include "radix_sort.hpp"
#include "search_workspace.hpp"

#include <algorithm>

namespace imd {
namespace {

// Number of values of sorted in [lo, hi] (Wide bounds, clipped).
std::uint64_t countIn(const FreqVec& sorted, Wide lo, Wide hi) {
    Freq l;
    Freq h;
    if (!clipToFreqs(lo, hi, l, h)) {
        return 0;
    }
    auto first = std::lower_bound(sorted.begin(), sorted.end(), l);
    auto last = std::upper_bound(first, sorted.end(), h);
    return static_cast<std::uint64_t>(last - first);
}

bool inRange(Freq v, Wide lo, Wide hi) {
    return static_cast<Wide>(v) >= lo && static_cast<Wide>(v) <= hi;
}

// floor and ceiling of x / 2 for possibly negative x.
Wide floorHalf(Wide x) {
    return x >= 0 ? x / 2 : -((-x + 1) / 2);
}
Wide ceilHalf(Wide x) {
    return x >= 0 ? (x + 1) / 2 : -((-x) / 2);
}

bool contains(const FreqVec& sorted, Freq f) {
    return std::binary_search(sorted.begin(), sorted.end(), f);
}

FreqVec sortedCopy(const FreqVec& v) {
    FreqVec s = v;
    std::sort(s.begin(), s.end());
    return s;
}

// levelMembers ordered by their number of nearby lenient products, ties in
// list order.
FreqVec rankLevel(const FreqVec& levelMembers, const FreqVec& lenientTxs) {
    const Vec<std::uint64_t> counts =
        proximityCounts(FreqSpan{lenientTxs.data(), lenientTxs.size()},
                        FreqSpan{levelMembers.data(), levelMembers.size()});
    return orderedByKey(levelMembers, counts);
}

} // namespace

Vec<std::uint64_t> proximityCounts(FreqSpan transmitters, FreqSpan frequencies) {
    const Wide w = static_cast<Wide>(kProximityWindow);
    FreqVec values(transmitters.begin(), transmitters.end());
    std::sort(values.begin(), values.end());

    // Sums x + y of all pairs of distinct members that fit: the first two
    // terms of a three-transmitter product x + y - z.
    FreqVec pairSums;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = i + 1; j < values.size(); ++j) {
            Freq s;
            if (plus(values[i], values[j], s)) {
                pairSums.push_back(s);
            }
        }
    }
    std::sort(pairSums.begin(), pairSums.end());

    Vec<std::uint64_t> counts;
    counts.reserve(frequencies.size);
    for (Freq f : frequencies) {
        const Wide fw = static_cast<Wide>(f);
        std::uint64_t count = 0;
        for (Freq x : values) {
            const Wide xw = static_cast<Wide>(x);
            // Third order 2x - y within w of f: y in [2x - f - w, 2x - f + w], y <= 2x.
            if (x <= kMaxFreq / 2) {
                const Wide lo = 2 * xw - fw - w;
                const Wide hi = std::min(2 * xw - fw + w, 2 * xw);
                count += countIn(values, lo, hi) - (inRange(x, lo, hi) ? 1 : 0);
            }
            // Fifth order 3x - 2y within w of f: 2y in [3x - f - w, 3x - f + w], 2y <= 3x.
            if (x <= kMaxFreq / 3) {
                const Wide lo2 = 3 * xw - fw - w;
                const Wide hi2 = std::min(3 * xw - fw + w, 3 * xw);
                const Wide lo = ceilHalf(lo2);
                const Wide hi = std::min(floorHalf(hi2), static_cast<Wide>(kMaxFreq / 2));
                count += countIn(values, lo, hi) - (inRange(x, lo, hi) ? 1 : 0);
            }
            // Three-transmitter x + y - z with z = x: pair sums s with s >= z and
            // |s - z - f| <= w, less the pairs that contain z itself.
            const Wide lo = std::max(xw + fw - w, xw);
            const Wide hi = xw + fw + w;
            if (hi >= lo) {
                count += countIn(pairSums, lo, hi);
                // Pairs {x, y}: x + y in [lo, hi] and x + y fits.
                const Wide ylo = lo - xw;
                const Wide yhi = std::min(hi - xw, static_cast<Wide>(kMaxFreq - x));
                count -= countIn(values, ylo, yhi) - (inRange(x, ylo, yhi) ? 1 : 0);
            }
        }
        counts.push_back(count);
    }
    return counts;
}

SmartImdFreeTxs smartCalculate(FreqSpan candidates, Freq channelWidth) {
    // One workspace for the three searches: the later ones find their storage in place.
    SearchWorkspace workspace;
    const FreqVec lenient = imdSearch(workspace, candidates, channelWidth, kLenientParams).txs;
    const FreqSpan lenientTxs{lenient.data(), lenient.size()};
    const FreqVec moderate =
        imdSearch(workspace, lenientTxs, channelWidth, kModerateBeyondLenient).txs;
    const FreqVec strictest =
        imdSearch(workspace, lenientTxs, channelWidth, kStrictestBeyondLenient).txs;

    const FreqVec strictestSorted = sortedCopy(strictest);
    const FreqVec moderateSorted = sortedCopy(moderate);

    FreqVec moderateSet;
    for (Freq f : moderate) {
        if (!contains(strictestSorted, f)) {
            moderateSet.push_back(f);
        }
    }
    FreqVec lenientSet;
    for (Freq f : lenient) {
        if (!contains(moderateSorted, f) && !contains(strictestSorted, f)) {
            lenientSet.push_back(f);
        }
    }

    SmartImdFreeTxs plan;
    plan.rankedLenient = rankLevel(lenientSet, lenient);
    plan.rankedModerate = rankLevel(moderateSet, lenient);
    plan.rankedStrictest = rankLevel(strictest, lenient);
    return plan;
}

} // namespace imd
