// Inner computations of libimd against straightforward models: product
// arithmetic, the bucketed product sets of the search, the sets of distinct
// frequencies, the sorted runs of pair keys, rasters and their bit sets, the
// planner's counts of nearby products, the ranking score and key, the
// frequency sort, and the abort on a failed allocation.
#include "freq_set.hpp"
#include "memory.hpp"
#include "planner.hpp"
#include "product_grid.hpp"
#include "products.hpp"
#include "radix_sort.hpp"
#include "ranking.hpp"
#include "raster.hpp"
#include "sorted_index.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace {

using imd::Freq;
using Freqs = std::vector<Freq>;

constexpr Freq kMax = imd::kMaxFreq;

// Turns a function that hands its products to a sink into one that returns them. The order of the
// calls is kept, so comparisons with the result also pin the order in which products are formed.
template <class Fn> Freqs collect(Fn fn) {
    Freqs out;
    fn([&out](Freq p) { out.push_back(p); });
    return out;
}

TEST(ProductArithmetic, ExamplesAndLimits) {
    auto third = [](Freq a, Freq b) {
        return collect([&](auto sink) { imd::pairThirdOrderProducts(a, b, sink); });
    };
    auto fifth = [](Freq a, Freq b) {
        return collect([&](auto sink) { imd::pairFifthOrderProducts(a, b, sink); });
    };
    auto triple = [](Freq a, Freq b, Freq c) {
        return collect([&](auto sink) { imd::tripleThirdOrderProducts(a, b, c, sink); });
    };
    // 2*300 - 100 = 500 is formed, while 2*100 - 300 would be negative and is left out, not
    // wrapped. In the same way the fifth order keeps 3*300 - 2*100 = 700 and drops 3*100 - 2*300.
    EXPECT_EQ(third(100, 300), Freqs{500});
    EXPECT_EQ(third(300, 100), Freqs{500});
    EXPECT_EQ(fifth(100, 300), Freqs{700});
    EXPECT_EQ(fifth(300, 100), Freqs{700});
    // The order is a + b - c = 0, a + c - b = 400, b + c - a = 200. A product of exactly 0 counts
    // as formed; only negative ones are dropped.
    EXPECT_EQ(triple(200, 100, 300), (Freqs{0, 400, 200}));
    // Doubling 2^63 overflows 64 bits, and 2*1 - 2^63 is negative, so neither direction gives a
    // product.
    EXPECT_EQ(third(1ull << 63, 1), Freqs{});
    EXPECT_EQ(fifth(1ull << 63, 1), Freqs{});
    // Equal transmitters form nothing. Otherwise 2*5 - 5 would give 5 and hit the pair itself; a
    // triple with two equal members is likewise skipped whole, although 5 + 5 - 7 = 3 could be
    // computed.
    EXPECT_EQ(third(5, 5), Freqs{});
    EXPECT_EQ(triple(5, 7, 5), Freqs{});
    // 2a fits exactly at the top; 3a one step beyond it does not.
    EXPECT_EQ(third(kMax / 2, 1), (Freqs{kMax - 2}));
    EXPECT_EQ(fifth(kMax / 3 + 1, 1), Freqs{});
    EXPECT_EQ(triple(kMax - 1, 1, 2), (Freqs{kMax - 2})); // a + c overflows, b + c < a
}

// Any product within the guard of f, found by a scan.
bool nearByScan(const Freqs& products, Freq f, Freq guard) {
    return std::any_of(products.begin(), products.end(),
                       [&](Freq p) { return imd::absDiff(p, f) <= guard; });
}

struct GridCase {
    const char* name;
    Freq base;
    Freq spread;
    Freq guard;
    // Handed to start. The Hash rows pass 0 and the matching Array rows 1u << 20 with the same
    // band and guard, so that both settings answer to the same model.
    std::uint64_t maxArrayBuckets;
};

class ProductGridModel : public ::testing::TestWithParam<GridCase> {};

TEST_P(ProductGridModel, AnswersLikeAScan) {
    const GridCase& c = GetParam();
    // Rows that share spread and guard get the same seed, so a Hash row and its Array partner see
    // the same products and queries.
    std::mt19937_64 rng(c.spread ^ c.guard);
    // One grid for every round: each start must forget the round before.
    imd::ProductGrid grid;
    imd::Buffer<Freq> scratch;
    for (int round = 0; round < 40; ++round) {
        const Freq lo = c.base;
        const Freq hi = c.base + c.spread;
        // Only products within the guard of the queried band can change an answer, so these are
        // the limits given to start. They are clamped because unsigned arithmetic would wrap: for
        // HashNearTop, hi is kMax, so limitHi stays kMax and limitLo is kMax - 513. For the two
        // widest guards the limits become 0 and kMax, the whole range.
        const Freq limitLo = lo > c.guard ? lo - c.guard : 0;
        const Freq limitHi = hi > kMax - c.guard ? kMax : hi + c.guard;
        grid.start(c.guard, limitLo, limitHi, c.maxArrayBuckets);
        Freqs products;
        const int count = static_cast<int>(rng() % 30);
        for (int i = 0; i < count; ++i) {
            // Products also fall outside the queried band and at its edges.
            const Freq p = rng() % 4 == 0 ? rng() : lo + rng() % (c.spread + 1);
            products.push_back(p);
            grid.add(p);
        }
        for (int q = 0; q < 200; ++q) {
            // Queries stay between lo and hi, the band for which the limits were computed.
            const Freq f = lo + rng() % (c.spread + 1);
            ASSERT_EQ(grid.anyNear(f), nearByScan(products, f, c.guard)) << "f " << f;
        }
        // The expected set is built from all products added, including those beyond the limits:
        // the limits narrow what anyNear has to answer, not what takeSorted returns. Repeats must
        // come out once, in ascending order.
        Freqs expected = products;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        const imd::FreqVec set = grid.takeSorted(scratch);
        EXPECT_EQ(Freqs(set.begin(), set.end()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Library, ProductGridModel,
                         ::testing::ValuesIn(std::vector<GridCase>{
                             {"ArrayGuard0", 1000, 300, 0, 1u << 20},
                             {"HashGuard0", 1000, 300, 0, 0},
                             {"ArrayGuard7", 0, 200, 7, 1u << 20},
                             {"HashGuard7", 0, 200, 7, 0},
                             {"HashNearTop", kMax - 500, 500, 13, 0},
                             {"ArrayNearTop", kMax - 500, 500, 13, 1u << 20},
                             {"WideGuardNearTop", kMax - 500, 500, kMax - 100, 1u << 20},
                             {"WidestGuard", 100, 1000, kMax, 1u << 20},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FreqSet, KeepsEachValueOnceAcrossGrowthAndClearing) {
    std::mt19937_64 rng(5);
    imd::FreqSet set;
    for (int round = 0; round < 3; ++round) {
        // The set is reused, so a value surviving from the round before would make insert return
        // false for a frequency new to the model.
        set.clear();
        std::set<Freq> model;
        // The values drawn are at most 3001 different ones, 3000 raster steps including 0 and then
        // kMax, so at least 1999 of the 5000 inserts are repeats and must return false. A table
        // that marked free slots with 0 or kMax would lose a member here.
        for (int i = 0; i < 5000; ++i) {
            // 0 Hz, the top and values on a coarse raster, so that repeats are frequent.
            const Freq f = i % 97 == 0 ? 0 : i % 89 == 0 ? kMax : (rng() % 3000) * 25000;
            ASSERT_EQ(set.insert(f), model.insert(f).second) << "round " << round << " f " << f;
        }
        EXPECT_EQ(set.size(), model.size());
        imd::FreqVec members;
        // appendTo promises no order to this test, hence the sort before comparing.
        set.appendTo(members);
        std::sort(members.begin(), members.end());
        EXPECT_EQ(Freqs(members.begin(), members.end()), Freqs(model.begin(), model.end()));
    }
}

struct Keyed {
    std::int64_t key;
    std::uint64_t tag;
};

struct KeyOfKeyed {
    std::int64_t operator()(const Keyed& k) const noexcept { return k.key; }
};

TEST(SortedIndex, AnswersLikeAScanWhileRunsMerge) {
    std::mt19937_64 rng(11);
    imd::SortedIndex<Keyed, KeyOfKeyed> index;
    for (int round = 0; round < 2; ++round) {
        // The second round starts with the index still full from the first, so start has to drop
        // all earlier entries.
        index.start();
        std::vector<Keyed> all;
        for (int batchNo = 0; batchNo < 300; ++batchNo) {
            imd::Buffer<Keyed> batch;
            const std::size_t n = rng() % 40;
            for (std::size_t i = 0; i < n; ++i) {
                const Keyed k{static_cast<std::int64_t>(rng() % 20000) - 10000, rng() % 8};
                batch.push_back(k);
                // The model keeps its own copy, so the comparison does not depend on what insert
                // does to the batch. A batch can also be empty, as n runs from 0 to 39.
                all.push_back(k);
            }
            index.insert(batch);
            for (int q = 0; q < 20; ++q) {
                const std::int64_t lo = static_cast<std::int64_t>(rng() % 22000) - 11000;
                // hi runs from lo - 20 to lo + 279. A range with hi below lo holds nothing and
                // must answer false; lo also reaches past the keys, which run from -10000 to 9999.
                const std::int64_t hi = lo + static_cast<std::int64_t>(rng() % 300) - 20;
                const std::uint64_t tag = rng() % 8;
                // Tags take eight values, so many entries inside the key range are refused. The
                // index has to go on past a refused entry instead of answering from the first key
                // it meets.
                const auto accept = [tag](const Keyed& k) { return k.tag == tag; };
                const bool expected = std::any_of(all.begin(), all.end(), [&](const Keyed& k) {
                    return k.key >= lo && k.key <= hi && accept(k);
                });
                ASSERT_EQ(index.any(lo, hi, accept), expected)
                    << "round " << round << " batch " << batchNo << " [" << lo << ", " << hi
                    << "] tag " << tag;
            }
        }
    }
}

struct RasterCase {
    const char* name;
    Freqs a;
    Freqs b;
    std::int64_t maxPositions;
    Freq base;
    Freq step; // 0: no raster
    std::int64_t last;
};

class FindRaster : public ::testing::TestWithParam<RasterCase> {};

TEST_P(FindRaster, FindsTheCoarsestCommonRaster) {
    const RasterCase& c = GetParam();
    const imd::FreqSpan a{c.a.data(), c.a.size()};
    const imd::FreqSpan b{c.b.data(), c.b.size()};
    // The range spans both lists, as the base is the lowest frequency of either: in
    // RequiredBelowCandidates it is 200, which only the second list holds.
    const imd::Raster r =
        imd::findRaster(a, b, imd::FreqRange{}.include(a).include(b), c.maxPositions);
    EXPECT_EQ(r.step, c.step);
    // Without a raster only the zero step is checked; base and last then carry no meaning.
    if (c.step != 0) {
        EXPECT_EQ(r.base, c.base);
        EXPECT_EQ(r.last, c.last);
    }
}

// The step is the greatest common divisor of the distances from the lowest frequency: in
// BothListsCount 50000 and 35000 give 5000, and 50000 / 5000 = 10 is the last position.
// maxPositions bounds that last position, not the number of positions: 1000 is refused at 999 and
// accepted at 1000, although 0 to 1000 are 1001 positions. Lists without two different values have
// no raster.
INSTANTIATE_TEST_SUITE_P(
    Library, FindRaster,
    ::testing::ValuesIn(std::vector<RasterCase>{
        {"Uhf25k", {470025000, 470000000, 470100000}, {}, 1 << 20, 470000000, 25000, 4},
        {"BothListsCount", {470000000, 470050000}, {470035000}, 1 << 20, 470000000, 5000, 10},
        {"RequiredBelowCandidates", {600}, {200, 1000}, 100, 200, 400, 2},
        {"AllEqual", {7, 7, 7}, {7}, 100, 0, 0, 0},
        {"Empty", {}, {}, 100, 0, 0, 0},
        {"CoprimeSteps", {0, 6, 10, 15}, {}, 100, 0, 1, 15},
        {"TooManyPositions", {0, 1, 1000}, {}, 999, 0, 0, 0},
        {"JustEnoughPositions", {0, 1, 1000}, {}, 1000, 0, 1, 1000},
        {"SpreadBeyond32Bits",
         {kMax / 3, kMax / 3 - (Freq{3} << 33), kMax / 3 + (Freq{6} << 33)},
         {},
         100,
         kMax / 3 - (Freq{3} << 33),
         Freq{3} << 33,
         3},
        {"FullRange", {0, kMax}, {}, 100, 0, kMax, 1},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RasterBits, AnyShiftsAndListingLikeASet) {
    std::mt19937_64 rng(13);
    imd::RasterBits bits;
    imd::RasterBits source;
    for (int round = 0; round < 200; ++round) {
        const std::int64_t first = static_cast<std::int64_t>(rng() % 400) - 200;
        // last can be first - 1, an empty range in which nothing may be stored or found.
        const std::int64_t last = first + static_cast<std::int64_t>(rng() % 300) - 1;
        bits.start(first, last);
        std::set<std::int64_t> model;
        // Positions outside first to last may be passed to bits.set and must leave no trace, so
        // the model takes only those inside.
        auto set = [&](std::int64_t k) {
            bits.set(k);
            if (k >= first && k <= last) {
                model.insert(k);
            }
        };
        for (int i = static_cast<int>(rng() % 20); i > 0; --i) {
            set(first + static_cast<std::int64_t>(rng() % 340) - 20);
        }
        // A shifted copy of another set, partly outside this one at either end.
        const std::int64_t sFirst = static_cast<std::int64_t>(rng() % 200) - 100;
        source.start(sFirst, sFirst + static_cast<std::int64_t>(rng() % 200));
        std::set<std::int64_t> sourceModel;
        for (int i = static_cast<int>(rng() % 30); i > 0; --i) {
            const std::int64_t k = sFirst + static_cast<std::int64_t>(rng() % 200);
            source.set(k);
            // k is never below sFirst, so the upper end is the only one to test.
            if (k <= source.last()) {
                sourceModel.insert(k);
            }
        }
        const std::int64_t shift = static_cast<std::int64_t>(rng() % 400) - 200;
        // The shifted copy is added to the bits already set, so the model is extended, not
        // replaced. Positions that land outside the target are dropped.
        bits.setShifted(source, shift);
        for (std::int64_t k : sourceModel) {
            if (k + shift >= first && k + shift <= last) {
                model.insert(k + shift);
            }
        }

        std::vector<std::int64_t> listed;
        // forEach has to visit ascending positions, each once, since the list is compared unsorted
        // with the ordered model.
        bits.forEach([&](std::int64_t k) { listed.push_back(k); });
        ASSERT_EQ(listed, std::vector<std::int64_t>(model.begin(), model.end()))
            << "round " << round;
        EXPECT_EQ(bits.count(), model.size());
        for (int q = 0; q < 50; ++q) {
            const std::int64_t lo = first + static_cast<std::int64_t>(rng() % 360) - 30;
            const std::int64_t hi = lo + static_cast<std::int64_t>(rng() % 150) - 10;
            // The first member at or above lo decides the answer. When hi is below lo, that member
            // is above hi as well, so a reversed range gives false.
            const auto it = model.lower_bound(lo);
            ASSERT_EQ(bits.any(lo, hi), it != model.end() && *it <= hi)
                << "round " << round << " [" << lo << ", " << hi << "]";
        }
    }
}

// The planner's count, by forming every product of every pair and triple.
std::uint64_t countByEnumeration(const Freqs& t, Freq f) {
    std::uint64_t count = 0;
    // Products are counted as often as they are formed, not as distinct values. The indices rise
    // strictly, so each pair and triple is visited once, and the product functions themselves
    // supply every direction.
    auto near = [&count, f](Freq p) {
        count += imd::absDiff(p, f) <= imd::kProximityWindow ? 1 : 0;
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        for (std::size_t j = i + 1; j < t.size(); ++j) {
            imd::pairFifthOrderProducts(t[i], t[j], near);
            imd::pairThirdOrderProducts(t[i], t[j], near);
            for (std::size_t k = j + 1; k < t.size(); ++k) {
                imd::tripleThirdOrderProducts(t[i], t[j], t[k], near);
            }
        }
    }
    return count;
}

std::vector<std::uint64_t> counts(const Freqs& txs, const Freqs& at) {
    const imd::Vec<std::uint64_t> c = imd::proximityCounts(imd::FreqSpan{txs.data(), txs.size()},
                                                           imd::FreqSpan{at.data(), at.size()});
    return std::vector<std::uint64_t>(c.begin(), c.end());
}

TEST(ProximityCount, WorkedExampleScores) {
    const Freqs txs{101000000, 101400000, 101600000, 101900000, 102300000};
    // For 101600000 the count is 4: 101500000 arises as 2*101900000 - 102300000 and as 101000000 +
    // 101900000 - 101400000, and 101700000 as 101000000 + 102300000 - 101600000 and as 101400000 +
    // 101900000 - 101600000. All four lie 100000 away, inside the window of 125000.
    EXPECT_EQ(counts(txs, txs), (std::vector<std::uint64_t>{7, 5, 4, 7, 5}));
}

TEST(ProximityCount, WindowIsInclusive) {
    // 1000000 and 1300000 form third-order 700000 and 1600000.
    const Freqs txs{1000000, 1300000};
    // The fifth-order products 1900000 and 400000 stay at least 174999 from all four points, so
    // each count of 1 comes from one third-order product.
    EXPECT_EQ(counts(txs, {1600000 + 125000, 1600000 + 125001, 700000 - 125000, 700000 - 125001}),
              (std::vector<std::uint64_t>{1, 0, 1, 0}));
}

TEST(ProximityCount, MatchesEnumerationOnRandomLists) {
    std::mt19937_64 rng(7);
    // Offsets stay below 4000000, so the last base cannot wrap. The two before it let triplings
    // and doublings fall on either side of the 64-bit limit within one list.
    const Freq bases[] = {0, 400000000, kMax / 3 - 2000000, kMax / 2 - 2000000, kMax - 4000000};
    for (int round = 0; round < 300; ++round) {
        const Freq base = bases[round % 5];
        const Freq step = round % 2 == 0 ? 25000 : 1000;
        Freqs txs;
        const std::size_t n = rng() % 12;
        while (txs.size() < n) {
            const Freq f = base + step * (rng() % 160);
            if (std::find(txs.begin(), txs.end(), f) == txs.end()) {
                txs.push_back(f);
            }
        }
        // Counts are asked at the transmitters themselves and at ten further points that need not
        // lie on the raster.
        Freqs at = txs;
        for (int i = 0; i < 10; ++i) {
            at.push_back(base + rng() % (step * 160));
        }
        const std::vector<std::uint64_t> fast = counts(txs, at);
        for (std::size_t i = 0; i < at.size(); ++i) {
            ASSERT_EQ(fast[i], countByEnumeration(txs, at[i]))
                << "round " << round << " f " << at[i];
        }
    }
}

// Builds a result by hand. The other product sets stay empty, so scores depend on third alone; txs
// keeps its order, which decides ties in the ranking.
ImdFreeTxs record(Freqs txs, Freqs third) {
    ImdFreeTxs r;
    r.txs.assign(txs.begin(), txs.end());
    std::sort(third.begin(), third.end());
    r.twoTxThirdOrder.assign(third.begin(), third.end());
    return r;
}

TEST(Ranking, ScoreFallsLinearlyToZeroAtThreeMegahertz) {
    const Freq t = 100000000;
    EXPECT_EQ(imd::exposureScore(record({t}, {t}), t), 100.0);
    // A product 30000 Hz away costs one point of 100, on either side of the transmitter.
    EXPECT_EQ(imd::exposureScore(record({t}, {t + 30000}), t), 99.0);
    EXPECT_EQ(imd::exposureScore(record({t}, {t - 1500000}), t), 50.0);
    EXPECT_EQ(imd::exposureScore(record({t}, {t + 3000000}), t), 0.0);
    EXPECT_GT(imd::exposureScore(record({t}, {t + 2999999}), t), 0.0);
    EXPECT_EQ(imd::rankKey(imd::exposureScore(record({t}, {t + 2999999}), t)), 0);
    // Terms add up over the products: 50 + 50, and 0 for the one 9 MHz away, which must not
    // subtract.
    EXPECT_EQ(imd::exposureScore(record({t}, {t + 1500000, t - 1500000, t + 9000000}), t), 100.0);
}

TEST(Ranking, KeyRoundsHalvesAwayFromZero) {
    // Rounding halves to even would give 50 here; 49.5 cannot tell the two rules apart.
    EXPECT_EQ(imd::rankKey(50.5), 51);
    EXPECT_EQ(imd::rankKey(49.5), 50);
    EXPECT_EQ(imd::rankKey(49.6), 50);
    EXPECT_EQ(imd::rankKey(50.4), 50);
    EXPECT_EQ(imd::rankKey(0.0), 0);
    // A score beyond the range of the key is held at the largest value instead of being converted.
    EXPECT_EQ(imd::rankKey(1e300), INT64_MAX);
}

TEST(Ranking, RoundedScoresOrderTiesKeepListOrder) {
    // a and b are 90 MHz apart, so a product placed near one adds nothing to the score of the
    // other.
    const Freq a = 10000000;
    const Freq b = 100000000;
    // A 50.5 (key 51), B 50 (key 50): B first.
    const imd::FreqVec first = imd::rankedTxs(record({a, b}, {a + 1485000, b + 1500000}));
    EXPECT_EQ(Freqs(first.begin(), first.end()), (Freqs{b, a}));
    // A 49.5 (key 50), B 50 (key 50): list order.
    const imd::FreqVec second = imd::rankedTxs(record({a, b}, {a + 1515000, b + 1500000}));
    EXPECT_EQ(Freqs(second.begin(), second.end()), (Freqs{a, b}));
}

TEST(FrequencySort, MatchesStdSort) {
    std::mt19937_64 rng(3);
    imd::Buffer<Freq> scratch;
    // The scratch buffer is shared by all sizes, so 700 after 3000 runs with one left over from a
    // longer sort.
    for (std::size_t n : {0u, 5u, 511u, 512u, 3000u, 700u}) {
        for (Freq spread : {Freq{1000}, Freq{1} << 40, kMax}) {
            imd::FreqVec v;
            for (std::size_t i = 0; i < n; ++i) {
                // Values run from kMax - spread to kMax - 1: a spread of 1000 leaves nearly all
                // high bits equal and forces repeats at 3000 values, while kMax covers almost the
                // full range.
                v.push_back(kMax - spread + rng() % spread);
            }
            Freqs expected(v.begin(), v.end());
            std::sort(expected.begin(), expected.end());
            imd::sortFrequencies(v, scratch);
            ASSERT_EQ(Freqs(v.begin(), v.end()), expected) << n << " " << spread;
        }
    }
}

TEST(MemoryDeathTest, FailedAllocationPrintsTheSizeAndAborts) {
    // A sanitizer runtime may warn first; the message must end the output.
    EXPECT_DEATH(imd::checkedMalloc(std::size_t{1} << 62),
                 "memory allocation of 4611686018427387904 bytes failed\n$");
    // 2^59 elements of 8 bytes are 2^62 bytes, so a container's growth must end in the same
    // message as the direct call.
    EXPECT_DEATH(
        {
            imd::FreqVec v;
            v.reserve(std::size_t{1} << 59);
        },
        "memory allocation of 4611686018427387904 bytes failed\n$");
}

} // namespace
