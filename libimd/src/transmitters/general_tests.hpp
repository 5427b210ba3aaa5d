// The product tests of the search for frequencies anywhere in the 64-bit range.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"
#include "product_grid.hpp"
#include "products.hpp"
#include "search.hpp"
#include "sorted_index.hpp"

#include <algorithm>
#include <optional>

namespace imd {

// Besides the product sets it keeps, over the distinct transmitter values, indexes that turn
// "does any new product of the candidate lie within the guard of a transmitter?" into a few
// range queries:
//
//   fifth order   3t - 2f near t'  <=>  3t - t' within g of 2f     (m_fifthMirror)
//                 3f - 2t near t'  <=>  2t + t' within g of 3f     (m_fifthDirect)
//   third order   2t - f near t'   <=>  2t - t' within g of f      (m_thirdMirror)
//                 2f - t near t'   <=>  t + t'  within g of 2f     (m_thirdDirect)
//   three-tx      see threeTxNewProductHit                         (m_threeMirror)
//
// Every key is exact (Wide), and each entry keeps its members so that the rules for forming a
// product (no overflow, no negative value) are checked on the entries found. Repeated
// transmitter values add nothing: a pair of equal members forms no product, so only distinct
// values are indexed. Started again, every part keeps its storage.
class GeneralTests {
public:
    // candidateCount frequencies in candidates (empty: none) will be tested. Index entries that
    // no test of these can reach are not filed.
    void start(const KindGuards& guards, Freq radius, std::uint64_t candidateCount,
               FreqRange candidates) {
        m_guards = guards;
        m_radius = radius;
        m_queries = !candidates.empty();
        m_candLo = candidates.lo;
        m_candHi = candidates.hi;
        const std::uint64_t maxArrayBuckets = 4 * candidateCount + 4096;
        startGrid(m_fifth, m_guards.fifth, maxArrayBuckets);
        startGrid(m_third, m_guards.third, maxArrayBuckets);
        startGrid(m_threeTx, m_guards.threeTx, maxArrayBuckets);
        for (PairIndex* index :
             {&m_fifthMirror, &m_fifthDirect, &m_thirdMirror, &m_thirdDirect, &m_threeMirror}) {
            index->start();
        }
    }

    // A transmitter within the channel radius of f (values: the distinct transmitter values,
    // ascending).
    bool channelHit(Freq f, const FreqVec& values) const { return anyWithin(values, f, m_radius); }

    bool existingHit(Freq f) const {
        // The set of a kind that is off stays empty. Any order gives the same answer; the
        // densest set goes first.
        return m_threeTx.anyNear(f) || m_third.anyNear(f) || m_fifth.anyNear(f);
    }

    // values: the distinct transmitter values, ascending.
    bool newProductHit(Freq f, const FreqVec& values) const {
        if (values.empty()) {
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
        if (m_guards.threeTx && values.size() >= 2) {
            return threeTxNewProductHit(f, *m_guards.threeTx, values);
        }
        return false;
    }

    // Records the products of the new value f with the distinct values before it.
    void record(Freq f, const FreqVec& values) {
        recordProducts(f, values);
        if (m_queries) {
            indexPairs(f, values);
        }
    }

    void finish(ImdFreeTxs& result) {
        result.twoTxFifthOrder = m_fifth.takeSorted(m_scratch);
        result.twoTxThirdOrder = m_third.takeSorted(m_scratch);
        result.threeTxThirdOrder = m_threeTx.takeSorted(m_scratch);
    }

private:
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

    // Only products within the guard of some candidate are ever asked about.
    void startGrid(ProductGrid& grid, const std::optional<Freq>& guard,
                   std::uint64_t maxArrayBuckets) const {
        if (!guard || !m_queries) {
            grid.start(0, 1, 0, 0);
            return;
        }
        Freq lo;
        Freq hi;
        Freq unused;
        freqWindow(m_candLo, *guard, lo, unused);
        freqWindow(m_candHi, *guard, unused, hi);
        grid.start(*guard, lo, hi, maxArrayBuckets);
    }

    // Adds the entries of the batch to index and empties the batch. The index is asked about
    // scale * f within g for candidates f, so entries whose key lies farther than g from
    // [scale * lowest candidate, scale * highest candidate] are left out.
    void file(PairIndex& index, Wide scale, Freq g) {
        const Wide l = scale * wide(m_candLo) - wide(g);
        const Wide h = scale * wide(m_candHi) + wide(g);
        m_batch.erase(std::remove_if(m_batch.begin(), m_batch.end(),
                                     [l, h](const PairEntry& e) { return e.key < l || e.key > h; }),
                      m_batch.end());
        index.insert(m_batch);
        m_batch.clear();
    }

    // Appends the ordered pairs (f, t) and (t, f) of f with every distinct transmitter value
    // t, each under key(x, y).
    template <class Key> void appendOrderedPairs(Freq f, const FreqVec& values, Key key) {
        for (Freq t : values) {
            m_batch.push_back({key(f, t), f, t});
            m_batch.push_back({key(t, f), t, f});
        }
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
    bool threeTxNewProductHit(Freq f, Freq g, const FreqVec& values) const {
        const Wide top = wide(f) + wide(values.back()) + wide(g);
        if (f <= g || top > wide(kMaxFreq)) {
            return threeTxNewProductHitByEnumeration(f, g, values);
        }
        if (g > m_radius) {
            // Otherwise the channel test has already ruled out any b within g of f.
            Freq lo;
            Freq hi;
            freqWindow(f, g, lo, hi);
            for (auto b = std::lower_bound(values.begin(), values.end(), lo);
                 b != values.end() && *b <= hi; ++b) {
                for (Freq a : values) {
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

    static bool threeTxNewProductHitByEnumeration(Freq f, Freq g, const FreqVec& values) {
        bool hit = false;
        auto test = [&values, g, &hit](Freq q) { hit = hit || anyWithin(values, q, g); };
        for (std::size_t i = 0; i < values.size() && !hit; ++i) {
            for (std::size_t j = i + 1; j < values.size() && !hit; ++j) {
                tripleThirdOrderProducts(f, values[i], values[j], test);
            }
        }
        return hit;
    }

    void recordProducts(Freq f, const FreqVec& values) {
        if (m_guards.fifth) {
            auto sink = [this](Freq p) { m_fifth.add(p); };
            for (Freq t : values) {
                pairFifthOrderProducts(f, t, sink);
            }
        }
        if (m_guards.third) {
            auto sink = [this](Freq p) { m_third.add(p); };
            for (Freq t : values) {
                pairThirdOrderProducts(f, t, sink);
            }
        }
        if (m_guards.threeTx) {
            auto sink = [this](Freq p) { m_threeTx.add(p); };
            for (std::size_t i = 0; i < values.size(); ++i) {
                for (std::size_t j = i + 1; j < values.size(); ++j) {
                    tripleThirdOrderProducts(f, values[i], values[j], sink);
                }
            }
        }
    }

    void indexPairs(Freq f, const FreqVec& values) {
        const auto thriceMinus = [](Freq x, Freq y) { return 3 * wide(x) - wide(y); };
        const auto twicePlus = [](Freq x, Freq y) { return 2 * wide(x) + wide(y); };
        const auto twiceMinus = [](Freq x, Freq y) { return 2 * wide(x) - wide(y); };
        if (m_guards.fifth) {
            m_batch.push_back({thriceMinus(f, f), f, f});
            appendOrderedPairs(f, values, thriceMinus);
            file(m_fifthMirror, 2, *m_guards.fifth);
            m_batch.push_back({twicePlus(f, f), f, f});
            appendOrderedPairs(f, values, twicePlus);
            file(m_fifthDirect, 3, *m_guards.fifth);
        }
        if (m_guards.third) {
            m_batch.push_back({twiceMinus(f, f), f, f});
            appendOrderedPairs(f, values, twiceMinus);
            file(m_thirdMirror, 1, *m_guards.third);
            // Unordered pairs under t + t'.
            m_batch.push_back({2 * wide(f), f, f});
            for (Freq t : values) {
                m_batch.push_back({wide(f) + wide(t), f, t});
            }
            file(m_thirdDirect, 2, *m_guards.third);
        }
        if (m_guards.threeTx) {
            // Ordered pairs (b, a) of distinct values filed under 2b - a.
            appendOrderedPairs(f, values, twiceMinus);
            file(m_threeMirror, 1, *m_guards.threeTx);
        }
    }

    KindGuards m_guards{ImdParams{7, 0, 0, 0}};
    Freq m_radius = 0;
    bool m_queries = false; // some candidate will be tested
    Freq m_candLo = 0;
    Freq m_candHi = 0;

    ProductGrid m_fifth;
    ProductGrid m_third;
    ProductGrid m_threeTx;

    PairIndex m_fifthMirror;
    PairIndex m_fifthDirect;
    PairIndex m_thirdMirror;
    PairIndex m_thirdDirect;
    PairIndex m_threeMirror;

    Buffer<PairEntry> m_batch;
    Buffer<Freq> m_scratch;
};

} // namespace imd
