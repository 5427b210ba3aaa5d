// SPDX-License-Identifier: MIT
#include "search.hpp"

#include "product_grid.hpp"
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
    Wide operator()(const PairEntry& e) const noexcept { return e.key; }
};

using PairIndex = SortedIndex<PairEntry, PairKey>;

// The search state. Besides the result it keeps, over the distinct transmitter
// values, indexes that turn "does any new product of the candidate lie within
// the guard of a transmitter?" into a few range queries:
//
//   fifth order   3t - 2f near t'  <=>  3t - t' within g of 2f     (m_fifthMirror)
//                 3f - 2t near t'  <=>  2t + t' within g of 3f     (m_fifthDirect)
//   third order   2t - f near t'   <=>  2t - t' within g of f      (m_thirdMirror)
//                 2f - t near t'   <=>  t + t'  within g of 2f     (m_thirdDirect)
//   three-tx      see threeTxNewProductHit                         (m_threeMirror)
//
// Every key is exact (Wide), and each entry keeps its members so that the
// rules for forming a product (no overflow, no negative value) are checked on
// the entries found. Repeated transmitter values add nothing: a pair of equal
// members forms no product, so only distinct values are indexed.
class Searcher {
public:
    // candidates: the frequencies that will be tested. Index entries that no
    // test of these can reach are not filed.
    Searcher(Freq channelWidth, const ImdParams& params, FreqSpan candidates)
        : m_radius(channelWidth >> 1), m_guards(params) {
        if (candidates.size == 0) {
            // Nothing will be asked: the grids only collapse repeated products.
            for (ProductGrid* grid : {&m_fifth, &m_third, &m_threeTx}) {
                grid->start(0, 1, 0, 0);
            }
            return;
        }
        m_candidateCount = candidates.size;
        const auto [cLo, cHi] = std::minmax_element(candidates.begin(), candidates.end());
        m_candLo = *cLo;
        m_candHi = *cHi;
        limit(m_fifth, m_guards.fifth);
        limit(m_third, m_guards.third);
        limit(m_threeTx, m_guards.threeTx);
    }

    bool accept(Freq f) const { return !channelHit(f) && !existingHit(f) && !newProductHit(f); }

    // Appends f to the list and records its products with the list.
    void add(Freq f) {
        m_result.txs.push_back(f);
        auto pos = std::lower_bound(m_values.begin(), m_values.end(), f);
        if (pos != m_values.end() && *pos == f) {
            return;
        }
        recordProducts(f);
        indexPairs(f);
        m_values.insert(pos, f);
    }

    ImdFreeTxs finish() {
        m_result.twoTxFifthOrder = m_fifth.takeSorted(m_scratch);
        m_result.twoTxThirdOrder = m_third.takeSorted(m_scratch);
        m_result.threeTxThirdOrder = m_threeTx.takeSorted(m_scratch);
        return std::move(m_result);
    }

private:
    // Only products within the guard of some candidate are ever asked about.
    void limit(ProductGrid& grid, const std::optional<Freq>& guard) const {
        if (!guard) {
            grid.start(0, 1, 0, 0);
            return;
        }
        Freq lo;
        Freq hi;
        Freq unused;
        freqWindow(m_candLo, *guard, lo, unused);
        freqWindow(m_candHi, *guard, unused, hi);
        grid.start(*guard, lo, hi, 4 * m_candidateCount + 4096);
    }

    // Adds the entries of batch to index and empties batch. The index is asked about
    // scale * f within g for candidates f, so entries whose key lies farther than g from
    // [scale * lowest candidate, scale * highest candidate] are left out.
    void file(PairIndex& index, Buffer<PairEntry>& batch, Wide scale, Freq g) const {
        const Wide l = scale * wide(m_candLo) - wide(g);
        const Wide h = scale * wide(m_candHi) + wide(g);
        batch.erase(std::remove_if(batch.begin(), batch.end(),
                                   [l, h](const PairEntry& e) { return e.key < l || e.key > h; }),
                    batch.end());
        index.insert(batch);
        batch.clear();
    }

    // Appends the ordered pairs (f, t) and (t, f) of f with every distinct transmitter value t,
    // each under key(x, y).
    template <class Key> void appendOrderedPairs(Buffer<PairEntry>& batch, Freq f, Key key) const {
        for (Freq t : m_values) {
            batch.push_back({key(f, t), f, t});
            batch.push_back({key(t, f), t, f});
        }
    }

    // Whether some distinct transmitter value lies within g of q.
    bool anyValueNear(Freq q, Freq g) const {
        Freq lo;
        Freq hi;
        freqWindow(q, g, lo, hi);
        auto it = std::lower_bound(m_values.begin(), m_values.end(), lo);
        return it != m_values.end() && *it <= hi;
    }

    bool channelHit(Freq f) const { return anyValueNear(f, m_radius); }

    bool existingHit(Freq f) const {
        // The set of a kind that is off stays empty. Any order gives the same
        // answer; the densest set goes first.
        return m_threeTx.anyNear(f) || m_third.anyNear(f) || m_fifth.anyNear(f);
    }

    bool newProductHit(Freq f) const {
        if (m_values.empty()) {
            return false;
        }
        if (m_guards.fifth) {
            const Wide g = wide(*m_guards.fifth);
            const Wide f2 = 2 * wide(f);
            const Wide f3 = 3 * wide(f);
            // 3t - 2f needs 2f to fit; 3f - 2t needs 3f to fit.
            if (f <= kMaxFreq / 2 && m_fifthMirror.any(f2 - g, f2 + g, [f2](const PairEntry& e) {
                    return e.x <= kMaxFreq / 3 && 3 * wide(e.x) >= f2;
                })) {
                return true;
            }
            if (f <= kMaxFreq / 3 && m_fifthDirect.any(f3 - g, f3 + g, [f3](const PairEntry& e) {
                    return e.x <= kMaxFreq / 2 && 2 * wide(e.x) <= f3;
                })) {
                return true;
            }
        }
        if (m_guards.third) {
            const Wide g = wide(*m_guards.third);
            const Wide f1 = wide(f);
            const Wide f2 = 2 * wide(f);
            if (m_thirdMirror.any(f1 - g, f1 + g, [f1](const PairEntry& e) {
                    return e.x <= kMaxFreq / 2 && 2 * wide(e.x) >= f1;
                })) {
                return true;
            }
            // Either member of {x, y} may be the one subtracted from 2f.
            if (f <= kMaxFreq / 2 && m_thirdDirect.any(f2 - g, f2 + g, [f2](const PairEntry& e) {
                    return wide(std::min(e.x, e.y)) <= f2;
                })) {
                return true;
            }
        }
        if (m_guards.threeTx && m_values.size() >= 2) {
            return threeTxNewProductHit(f, *m_guards.threeTx);
        }
        return false;
    }

    // A three-transmitter product of f with a and b near a third transmitter t
    // (f + a - b near t, or a + b - f near t) is t + b - a, or a + b - t, near f:
    // a product of the triple (t, a, b), which the existing-product test has
    // already looked at whenever it can be formed. What is left are the cases
    // where t is a or b itself:
    //   t = a:  f + a - b and a + b - f lie |f - b| from a;
    //   t = b:  f + a - b lies |f - (2b - a)| from b  (m_threeMirror).
    // The cases where t + b - a or a + b - t cannot be formed need f <= g or
    // f + a + g beyond 2^64 - 1; there every product is formed and compared.
    bool threeTxNewProductHit(Freq f, Freq g) const {
        const Wide top = wide(f) + wide(m_values.back()) + wide(g);
        if (f <= g || top > wide(kMaxFreq)) {
            return threeTxNewProductHitByEnumeration(f, g);
        }
        if (g > m_radius) {
            // Otherwise the channel test has already ruled out any b within g of f.
            Freq lo;
            Freq hi;
            freqWindow(f, g, lo, hi);
            for (auto b = std::lower_bound(m_values.begin(), m_values.end(), lo);
                 b != m_values.end() && *b <= hi; ++b) {
                for (Freq a : m_values) {
                    Freq sum;
                    if (a != *b && (f + a >= *b || (plus(a, *b, sum) && sum >= f))) {
                        return true;
                    }
                }
            }
        }
        const Wide fw = wide(f);
        return m_threeMirror.any(fw - wide(g), fw + wide(g),
                                 [f](const PairEntry& e) { return f + e.y >= e.x; });
    }

    bool threeTxNewProductHitByEnumeration(Freq f, Freq g) const {
        bool hit = false;
        auto test = [this, g, &hit](Freq q) { hit = hit || anyValueNear(q, g); };
        for (std::size_t i = 0; i < m_values.size() && !hit; ++i) {
            for (std::size_t j = i + 1; j < m_values.size() && !hit; ++j) {
                tripleThirdOrderProducts(f, m_values[i], m_values[j], test);
            }
        }
        return hit;
    }

    void recordProducts(Freq f) {
        if (m_guards.fifth) {
            auto sink = [this](Freq p) { m_fifth.add(p); };
            for (Freq t : m_values) {
                pairFifthOrderProducts(f, t, sink);
            }
        }
        if (m_guards.third) {
            auto sink = [this](Freq p) { m_third.add(p); };
            for (Freq t : m_values) {
                pairThirdOrderProducts(f, t, sink);
            }
        }
        if (m_guards.threeTx) {
            auto sink = [this](Freq p) { m_threeTx.add(p); };
            for (std::size_t i = 0; i < m_values.size(); ++i) {
                for (std::size_t j = i + 1; j < m_values.size(); ++j) {
                    tripleThirdOrderProducts(f, m_values[i], m_values[j], sink);
                }
            }
        }
    }

    void indexPairs(Freq f) {
        const auto thriceMinus = [](Freq x, Freq y) { return 3 * wide(x) - wide(y); };
        const auto twicePlus = [](Freq x, Freq y) { return 2 * wide(x) + wide(y); };
        const auto twiceMinus = [](Freq x, Freq y) { return 2 * wide(x) - wide(y); };
        Buffer<PairEntry>& batch = m_batch;
        if (m_guards.fifth) {
            batch.push_back({thriceMinus(f, f), f, f});
            appendOrderedPairs(batch, f, thriceMinus);
            file(m_fifthMirror, batch, 2, *m_guards.fifth);
            batch.push_back({twicePlus(f, f), f, f});
            appendOrderedPairs(batch, f, twicePlus);
            file(m_fifthDirect, batch, 3, *m_guards.fifth);
        }
        if (m_guards.third) {
            batch.push_back({twiceMinus(f, f), f, f});
            appendOrderedPairs(batch, f, twiceMinus);
            file(m_thirdMirror, batch, 1, *m_guards.third);
            // Unordered pairs under t + t'.
            batch.push_back({2 * wide(f), f, f});
            for (Freq t : m_values) {
                batch.push_back({wide(f) + wide(t), f, t});
            }
            file(m_thirdDirect, batch, 2, *m_guards.third);
        }
        if (m_guards.threeTx) {
            // Ordered pairs (b, a) of distinct values filed under 2b - a.
            appendOrderedPairs(batch, f, twiceMinus);
            file(m_threeMirror, batch, 1, *m_guards.threeTx);
        }
    }

    Freq m_radius;
    KindGuards m_guards;
    std::uint64_t m_candidateCount = 0;
    Freq m_candLo = 0;
    Freq m_candHi = 0;

    ImdFreeTxs m_result;
    FreqVec m_values; // distinct transmitter values, ascending

    ProductGrid m_fifth;
    ProductGrid m_third;
    ProductGrid m_threeTx;

    PairIndex m_fifthMirror;
    PairIndex m_fifthDirect;
    PairIndex m_thirdMirror;
    PairIndex m_thirdDirect;
    PairIndex m_threeMirror;

    // Reused by every addition and by the final sort.
    Buffer<PairEntry> m_batch;
    Buffer<Freq> m_scratch;
};

template <class BeforeEach>
ImdFreeTxs run(Searcher& searcher, FreqSpan candidates, BeforeEach&& beforeEach) {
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

ImdFreeTxs imdSearch(FreqSpan candidates, Freq channelWidth, const ImdParams& params) {
    Searcher searcher(channelWidth, params, candidates);
    return run(searcher, candidates, [](Freq, std::uint64_t) {});
}

ImdFreeTxs imdSearchWithProgress(FreqSpan candidates, Freq channelWidth, const ImdParams& params,
                                 ProgressCallback progress, void* userData) {
    Searcher searcher(channelWidth, params, candidates);
    return run(searcher, candidates,
               [progress, userData](Freq f, std::uint64_t index) { progress(f, index, userData); });
}

ImdFreeTxs imdSearchWithRequired(FreqSpan candidates, FreqSpan required, Freq channelWidth,
                                 const ImdParams& params) {
    Searcher searcher(channelWidth, params, candidates);
    for (Freq r : required) {
        searcher.add(r);
    }
    return run(searcher, candidates, [](Freq, std::uint64_t) {});
}

} // namespace imd
