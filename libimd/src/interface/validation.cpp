// SPDX-License-Identifier: MIT
#include "validation.hpp"

#include "products.hpp"

#include <algorithm>
#include <optional>

namespace imd {
namespace {

ImdValidation conflict(std::uint32_t code, Freq tx, Freq other) {
    return ImdValidation{code, tx, other};
}

// The first pair (i, j), i < j in list order, closer than the radius. Any such
// pair makes two neighbours of the sorted list that close, so the quadratic
// walk runs only when there is one to find.
std::optional<ImdValidation> channelOverlap(FreqSpan txs, const FreqVec& sorted, Freq radius) {
    bool any = false;
    for (std::size_t i = 1; i < sorted.size() && !any; ++i) {
        any = sorted[i] - sorted[i - 1] <= radius;
    }
    if (!any) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < txs.size; ++i) {
        for (std::uint64_t j = i + 1; j < txs.size; ++j) {
            if (absDiff(txs.data[i], txs.data[j]) <= radius) {
                return conflict(IMD_CHANNEL_OVERLAP, txs.data[i], txs.data[j]);
            }
        }
    }
    return std::nullopt;
}

// The list's values ascending, with no two equal once the overlap test has passed.
class Transmitters {
public:
    Transmitters(FreqSpan txs, const FreqVec& sorted) : m_txs(txs), m_sorted(sorted) {}

    const FreqVec& sorted() const noexcept { return m_sorted; }

    bool anyNear(Freq p, Freq guard) const {
        Freq lo;
        Freq hi;
        freqWindow(p, guard, lo, hi);
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), lo);
        return it != m_sorted.end() && *it <= hi;
    }

    // A conflict of product p, reported with the first transmitter of the list
    // within the guard of p.
    ImdValidation report(std::uint32_t code, Freq p, Freq guard) const {
        for (Freq t : m_txs) {
            if (absDiff(t, p) <= guard) {
                return conflict(code, t, p);
            }
        }
        return conflict(code, p, p);
    }

private:
    FreqSpan m_txs;
    const FreqVec& m_sorted;
};

// Two-transmitter products: the pair (a, b) forms product(a, b) and
// product(b, a), so every ordered pair of distinct values is tried once.
template <class Product>
std::optional<ImdValidation> pairHit(std::uint32_t code, const Transmitters& txs, Freq guard,
                                     Product product) {
    const FreqVec& v = txs.sorted();
    for (Freq a : v) {
        for (Freq b : v) {
            Freq p;
            if (a != b && product(a, b, p) && txs.anyNear(p, guard)) {
                return txs.report(code, p, guard);
            }
        }
    }
    return std::nullopt;
}

struct PairSum {
    Freq sum;
    Freq x;
    Freq y;
};

// Three-transmitter products x + y - z near a transmitter t: the pair sum
// x + y lies within the guard of z + t. Each (z, t) is one range query among
// the sorted pair sums; a sum is usable when z is neither of its members and
// the product can be formed (x + y fits, which the list of sums ensures, and
// x + y >= z).
std::optional<ImdValidation> threeTxHit(const Transmitters& txs, Freq guard) {
    const FreqVec& v = txs.sorted();
    Vec<PairSum> sums;
    for (std::size_t i = 0; i < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            Freq s;
            if (plus(v[i], v[j], s)) {
                sums.push_back({s, v[i], v[j]});
            }
        }
    }
    std::sort(sums.begin(), sums.end(),
              [](const PairSum& a, const PairSum& b) { return a.sum < b.sum; });
    for (Freq z : v) {
        for (Freq t : v) {
            // [z + t - guard, z + t + guard] within [z, 2^64 - 1]
            const Wide centre = wide(z) + wide(t);
            Freq lo;
            Freq hi;
            if (!clipToFreqs(std::max(centre - wide(guard), wide(z)), centre + wide(guard), lo,
                             hi)) {
                continue;
            }
            auto it = std::lower_bound(sums.begin(), sums.end(), lo,
                                       [](const PairSum& e, Freq key) { return e.sum < key; });
            for (; it != sums.end() && it->sum <= hi; ++it) {
                if (it->x != z && it->y != z) {
                    return txs.report(IMD_THREE_TX_THIRD_ORDER_PRODUCT, it->sum - z, guard);
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

ImdValidation validateTxs(FreqSpan txs, Freq channelWidth, const ImdParams& params) {
    FreqVec sorted(txs.begin(), txs.end());
    std::sort(sorted.begin(), sorted.end());
    if (auto overlap = channelOverlap(txs, sorted, channelWidth >> 1)) {
        return *overlap;
    }
    // From here on no two transmitters are equal: equal ones always overlap.
    const Transmitters list(txs, sorted);
    const KindGuards guards(params);
    if (guards.fifth) {
        if (auto hit = pairHit(IMD_TWO_TX_FIFTH_ORDER_PRODUCT, list, *guards.fifth, fifthOrder)) {
            return *hit;
        }
    }
    if (guards.third) {
        if (auto hit = pairHit(IMD_TWO_TX_THIRD_ORDER_PRODUCT, list, *guards.third, thirdOrder)) {
            return *hit;
        }
    }
    if (guards.threeTx) {
        if (auto hit = threeTxHit(list, *guards.threeTx)) {
            return *hit;
        }
    }
    return conflict(IMD_VALID, 0, 0);
}

} // namespace imd
