// SPDX-License-Identifier: MIT
#include "search.hpp"

#include "products.hpp"
#include "sorted_index.hpp"

#include <algorithm>
#include <optional>

namespace imd {
namespace {

// An ordered pair (x, y) of transmitters filed under a key formed from both.
struct PairEntry {
    Wide key;
    Freq x;
    Freq y;
};

struct PairKey {
    Wide operator()(const PairEntry &e) const noexcept { return e.key; }
};

using PairIndex = SortedIndex<PairEntry, PairKey, false>;

constexpr Wide wide(Freq f) noexcept
{
    return static_cast<Wide>(f);
}

// [centre - guard, centre + guard] clipped to the frequency range, or false
// when nothing of the range is a frequency.
bool freqWindow(Wide centre, Freq guard, Freq &lo, Freq &hi) noexcept
{
    const Wide l = centre - wide(guard);
    const Wide h = centre + wide(guard);
    if (h < 0 || l > wide(kMaxFreq)) {
        return false;
    }
    lo = l < 0 ? 0 : static_cast<Freq>(l);
    hi = h > wide(kMaxFreq) ? kMaxFreq : static_cast<Freq>(h);
    return true;
}

// The search state. Besides the result it keeps, over the distinct transmitter
// values, indexes that turn "does any new product of the candidate lie within
// the guard of a transmitter?" into a few range queries:
//
//   fifth order   3t - 2f near t'  <=>  3t - t' within g of 2f     (m_fifthMirror)
//                 3f - 2t near t'  <=>  2t + t' within g of 3f     (m_fifthDirect)
//   third order   2t - f near t'   <=>  2t - t' within g of f      (m_thirdMirror)
//                 2f - t near t'   <=>  t + t'  within g of 2f     (m_thirdDirect)
//   three-tx      f + a - b near t <=>  a - b   within g of t - f  (m_threeDiff)
//                 a + b - f near t <=>  a + b   within g of f + t  (m_threeSum)
//
// Every key is exact (Wide), and each entry keeps its members so that the
// rules for forming a product (no overflow, no negative value) are checked on
// the entries found. Repeated transmitter values add nothing: a pair of equal
// members forms no product, so only distinct values are indexed.
class Searcher {
public:
    Searcher(Freq channelWidth, const ImdParams &params)
        : m_radius(channelWidth >> 1), m_guards(params)
    {
    }

    bool accept(Freq f) const
    {
        return !channelHit(f) && !existingHit(f) && !newProductHit(f);
    }

    // Appends f to the list and records its products with the list.
    void add(Freq f)
    {
        m_result.txs.push_back(f);
        auto pos = std::lower_bound(m_values.begin(), m_values.end(), f);
        if (pos != m_values.end() && *pos == f) {
            return;
        }
        recordProducts(f);
        indexPairs(f);
        m_values.insert(pos, f);
    }

    ImdFreeTxs finish()
    {
        m_result.twoTxFifthOrder = m_fifth.sorted();
        m_result.twoTxThirdOrder = m_third.sorted();
        m_result.threeTxThirdOrder = m_threeTx.sorted();
        return std::move(m_result);
    }

private:
    bool channelHit(Freq f) const
    {
        Freq lo;
        Freq hi;
        freqWindow(wide(f), m_radius, lo, hi);
        auto it = std::lower_bound(m_values.begin(), m_values.end(), lo);
        return it != m_values.end() && *it <= hi;
    }

    bool existingHit(Freq f) const
    {
        return near(m_guards.fifth, m_fifth, f) || near(m_guards.third, m_third, f) ||
               near(m_guards.threeTx, m_threeTx, f);
    }

    static bool near(const std::optional<Freq> &guard, const FreqIndex &set, Freq f)
    {
        if (!guard || set.empty()) {
            return false;
        }
        Freq lo;
        Freq hi;
        freqWindow(wide(f), *guard, lo, hi);
        return set.any(lo, hi);
    }

    bool newProductHit(Freq f) const
    {
        if (m_values.empty()) {
            return false;
        }
        if (m_guards.fifth) {
            const Wide g = wide(*m_guards.fifth);
            const Wide f2 = 2 * wide(f);
            const Wide f3 = 3 * wide(f);
            // 3t - 2f needs 2f to fit; 3f - 2t needs 3f to fit.
            if (f <= kMaxFreq / 2 && m_fifthMirror.any(f2 - g, f2 + g, [f2](const PairEntry &e) {
                    return e.x <= kMaxFreq / 3 && 3 * wide(e.x) >= f2;
                })) {
                return true;
            }
            if (f <= kMaxFreq / 3 && m_fifthDirect.any(f3 - g, f3 + g, [f3](const PairEntry &e) {
                    return e.x <= kMaxFreq / 2 && 2 * wide(e.x) <= f3;
                })) {
                return true;
            }
        }
        if (m_guards.third) {
            const Wide g = wide(*m_guards.third);
            const Wide f1 = wide(f);
            const Wide f2 = 2 * wide(f);
            if (m_thirdMirror.any(f1 - g, f1 + g, [f1](const PairEntry &e) {
                    return e.x <= kMaxFreq / 2 && 2 * wide(e.x) >= f1;
                })) {
                return true;
            }
            // Either member of {x, y} may be the one subtracted from 2f.
            if (f <= kMaxFreq / 2 && m_thirdDirect.any(f2 - g, f2 + g, [f2](const PairEntry &e) {
                    return wide(std::min(e.x, e.y)) <= f2;
                })) {
                return true;
            }
        }
        if (m_guards.threeTx && m_values.size() >= 2) {
            const Freq g = *m_guards.threeTx;
            const Wide gw = wide(g);
            for (Freq t : m_values) {
                const Wide centre = wide(t) - wide(f);
                if (m_threeDiff.any(centre - gw, centre + gw, [f](const PairEntry &e) {
                        return e.x <= kMaxFreq - f && f + e.x >= e.y;
                    })) {
                    return true;
                }
                Freq lo;
                Freq hi;
                if (freqWindow(wide(f) + wide(t), g, lo, hi)) {
                    lo = std::max(lo, f);
                    if (m_threeSum.any(lo, hi)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    void recordProducts(Freq f)
    {
        FreqVec batch;
        auto sink = [&batch](Freq p) { batch.push_back(p); };
        if (m_guards.fifth) {
            for (Freq t : m_values) {
                pairFifthOrderProducts(f, t, sink);
            }
            m_fifth.insert(batch);
            batch.clear();
        }
        if (m_guards.third) {
            for (Freq t : m_values) {
                pairThirdOrderProducts(f, t, sink);
            }
            m_third.insert(batch);
            batch.clear();
        }
        if (m_guards.threeTx) {
            for (std::size_t i = 0; i < m_values.size(); ++i) {
                for (std::size_t j = i + 1; j < m_values.size(); ++j) {
                    tripleThirdOrderProducts(f, m_values[i], m_values[j], sink);
                }
            }
            m_threeTx.insert(batch);
            batch.clear();
        }
    }

    void indexPairs(Freq f)
    {
        const Wide fw = wide(f);
        Vec<PairEntry> batch;
        if (m_guards.fifth) {
            batch.push_back({3 * fw - fw, f, f});
            for (Freq t : m_values) {
                batch.push_back({3 * fw - wide(t), f, t});
                batch.push_back({3 * wide(t) - fw, t, f});
            }
            m_fifthMirror.insert(batch);
            batch.clear();
            batch.push_back({2 * fw + fw, f, f});
            for (Freq t : m_values) {
                batch.push_back({2 * fw + wide(t), f, t});
                batch.push_back({2 * wide(t) + fw, t, f});
            }
            m_fifthDirect.insert(batch);
            batch.clear();
        }
        if (m_guards.third) {
            batch.push_back({fw, f, f});
            for (Freq t : m_values) {
                batch.push_back({2 * fw - wide(t), f, t});
                batch.push_back({2 * wide(t) - fw, t, f});
            }
            m_thirdMirror.insert(batch);
            batch.clear();
            batch.push_back({2 * fw, f, f});
            for (Freq t : m_values) {
                batch.push_back({fw + wide(t), f, t});
            }
            m_thirdDirect.insert(batch);
            batch.clear();
        }
        if (m_guards.threeTx) {
            for (Freq t : m_values) {
                batch.push_back({fw - wide(t), f, t});
                batch.push_back({wide(t) - fw, t, f});
            }
            m_threeDiff.insert(batch);
            batch.clear();
            FreqVec sums;
            for (Freq t : m_values) {
                Freq s;
                if (plus(f, t, s)) {
                    sums.push_back(s);
                }
            }
            m_threeSum.insert(sums);
        }
    }

    Freq m_radius;
    KindGuards m_guards;
    ImdFreeTxs m_result;
    FreqVec m_values; // distinct transmitter values, ascending

    FreqIndex m_fifth;
    FreqIndex m_third;
    FreqIndex m_threeTx;

    PairIndex m_fifthMirror;
    PairIndex m_fifthDirect;
    PairIndex m_thirdMirror;
    PairIndex m_thirdDirect;
    PairIndex m_threeDiff;
    FreqIndex m_threeSum;
};

template <class BeforeEach>
ImdFreeTxs run(Searcher &searcher, FreqSpan candidates, BeforeEach &&beforeEach)
{
    std::uint64_t index = 0;
    for (Freq f : candidates) {
        beforeEach(f, index++);
        if (searcher.accept(f)) {
            searcher.add(f);
        }
    }
    return searcher.finish();
}

} // namespace

ImdFreeTxs imdSearch(FreqSpan candidates, Freq channelWidth, const ImdParams &params)
{
    Searcher searcher(channelWidth, params);
    return run(searcher, candidates, [](Freq, std::uint64_t) {});
}

ImdFreeTxs imdSearchWithProgress(FreqSpan candidates, Freq channelWidth, const ImdParams &params,
                                 ProgressCallback progress, void *userData)
{
    Searcher searcher(channelWidth, params);
    return run(searcher, candidates,
               [progress, userData](Freq f, std::uint64_t index) { progress(f, index, userData); });
}

ImdFreeTxs imdSearchWithRequired(FreqSpan candidates, FreqSpan required, Freq channelWidth,
                                 const ImdParams &params)
{
    Searcher searcher(channelWidth, params);
    for (Freq r : required) {
        searcher.add(r);
    }
    return run(searcher, candidates, [](Freq, std::uint64_t) {});
}

} // namespace imd
