// SPDX-License-Identifier: MIT
#include "planner.hpp"

#include "products.hpp"
#include "radix_sort.hpp"
#include "search_workspace.hpp"

#include <algorithm>

namespace imd {
namespace {

// How many values of a sorted list lie in windows [lo, hi] that never move down from one call
// to the next: two cursors that only move forward, stepping one value at a time (step) or
// in doubling strides (gallop) where a window jumps over many values.
class Window {
public:
    Window(const FreqVec& sorted)
        : m_lo(sorted.data()), m_hi(sorted.data()), m_end(sorted.data() + sorted.size()) {}

    std::uint64_t step(Wide lo, Wide hi) {
        while (m_lo != m_end && wide(*m_lo) < lo) {
            ++m_lo;
        }
        m_hi = std::max(m_hi, m_lo);
        while (m_hi != m_end && wide(*m_hi) <= hi) {
            ++m_hi;
        }
        return static_cast<std::uint64_t>(m_hi - m_lo);
    }

    std::uint64_t gallop(Wide lo, Wide hi) {
        m_lo = forward(m_lo, [lo](Freq v) { return wide(v) < lo; });
        m_hi = forward(std::max(m_hi, m_lo), [hi](Freq v) { return wide(v) <= hi; });
        return static_cast<std::uint64_t>(m_hi - m_lo);
    }

private:
    // The first position from it on where before no longer holds (before holds on a prefix).
    template <class Before> const Freq* forward(const Freq* it, Before before) const {
        if (it == m_end || !before(*it)) {
            return it;
        }
        std::size_t stride = 1;
        for (;;) {
            const auto room = static_cast<std::size_t>(m_end - it) - 1;
            if (stride > room) {
                return std::partition_point(it + 1, m_end, before);
            }
            if (!before(it[stride])) {
                return std::partition_point(it + 1, it + stride, before);
            }
            it += stride;
            stride *= 2;
        }
    }

    const Freq* m_lo;
    const Freq* m_hi;
    const Freq* m_end;
};

// Number of values of sorted in [lo, hi].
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
FreqVec rankLevel(const FreqVec& levelMembers, const ProximityCounter& counter) {
    Vec<std::uint64_t> counts;
    counts.reserve(levelMembers.size());
    for (Freq f : levelMembers) {
        counts.push_back(counter.count(f));
    }
    return orderedByKey(levelMembers, counts);
}

} // namespace

ProximityCounter::ProximityCounter(FreqSpan transmitters)
    : m_values(transmitters.begin(), transmitters.end()) {
    std::sort(m_values.begin(), m_values.end());
    // Sums x + y of all pairs of distinct members that fit: the first two
    // terms of a three-transmitter product x + y - z.
    const std::size_t n = m_values.size();
    m_pairSums.reserve(n < 2 ? 0 : n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            Freq s;
            if (plus(m_values[i], m_values[j], s)) {
                m_pairSums.push_back(s);
            }
        }
    }
    Buffer<Freq> scratch;
    sortFrequencies(m_pairSums, scratch);
}

std::uint64_t ProximityCounter::count(Freq f) const {
    const Wide w = static_cast<Wide>(kProximityWindow);
    const Wide fw = wide(f);
    // Every window below moves up with x, which runs through the values in ascending order.
    Window third(m_values);
    Window fifth(m_values);
    Window sums(m_pairSums);
    // Partners y of z = x in pairs {x, y} whose sum lies in the three-transmitter window of
    // x: y in [f - w, f + w] (clipped at 0), and x + y must fit.
    const Wide ylo = std::max(fw - w, Wide{0});
    const std::uint64_t partners = countIn(m_values, ylo, fw + w);
    std::uint64_t count = 0;
    for (Freq x : m_values) {
        const Wide xw = wide(x);
        // Third order 2x - y within w of f: y in [2x - f - w, 2x - f + w], y <= 2x.
        if (x <= kMaxFreq / 2) {
            const Wide lo = 2 * xw - fw - w;
            const Wide hi = std::min(2 * xw - fw + w, 2 * xw);
            count += third.step(lo, hi) - (inRange(x, lo, hi) ? 1 : 0);
        }
        // Fifth order 3x - 2y within w of f: 2y in [3x - f - w, 3x - f + w], 2y <= 3x.
        if (x <= kMaxFreq / 3) {
            const Wide lo2 = 3 * xw - fw - w;
            const Wide hi2 = std::min(3 * xw - fw + w, 3 * xw);
            const Wide lo = ceilHalf(lo2);
            const Wide hi = std::min(floorHalf(hi2), static_cast<Wide>(kMaxFreq / 2));
            count += fifth.step(lo, hi) - (inRange(x, lo, hi) ? 1 : 0);
        }
        // Three-transmitter x + y - z with z = x: pair sums s with s >= z and
        // |s - z - f| <= w, less the pairs that contain z itself.
        const Wide lo = std::max(xw + fw - w, xw);
        const Wide hi = xw + fw + w;
        count += sums.gallop(lo, hi);
        const Wide yhi = std::min(fw + w, static_cast<Wide>(kMaxFreq - x));
        const std::uint64_t pairs = yhi == fw + w ? partners : countIn(m_values, ylo, yhi);
        count -= pairs - (inRange(x, ylo, yhi) ? 1 : 0);
    }
    return count;
}

Vec<std::uint64_t> proximityCounts(FreqSpan transmitters, FreqSpan frequencies) {
    const ProximityCounter counter(transmitters);
    Vec<std::uint64_t> counts;
    counts.reserve(frequencies.size);
    for (Freq f : frequencies) {
        counts.push_back(counter.count(f));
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
    const ProximityCounter counter(lenientTxs);
    plan.rankedLenient = rankLevel(lenientSet, counter);
    plan.rankedModerate = rankLevel(moderateSet, counter);
    plan.rankedStrictest = rankLevel(strictest, counter);
    return plan;
}

} // namespace imd
