// The library's C interface against the straightforward model, on many random inputs.
//
// Inputs cluster in narrow bands so that channel conflicts and product hits are frequent, and the
// bands sit where the unsigned 64-bit rules bite: at 0 Hz (negative products), just below 2^64
// (overflowing sums), around 2^63 (overflowing doublings) and around 2^64/3 (overflowing
// triplings), a band that mixes those clusters, and one a few steps from the exact boundaries
// (products of exactly 0 or 2^64 - 1), and one spread over a raster from 40 steps up to five
// times that, where the library tests products as raster positions and many products fall
// below 0 Hz. Every kind from 0 to 8 and 2^32-1 is used;
// widths and guards run from 0 to 2^64-1. Seeds are fixed: a failure prints its input and
// reproduces on every run.

#include "imd_reference.h"
#include "splitmix64.h"
#include "workloads.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <imd.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using imdref::Freq;
using imdref::FreqList;
using imdref::FreqSet;
using imdref::ProductKind;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

class Rng : public imdref::SplitMix64 {
public:
    using SplitMix64::SplitMix64;
    bool chance(unsigned percent) { return below(100) < percent; }
};

// Where the frequencies of one input live.
enum class Band { NearZero, MidBand, NearTop, AroundHalf, AroundThird, Mixed, Boundaries, Raster };

struct BandCase {
    const char* name;
    Band band;
    std::uint64_t seed;
};

const BandCase kBands[] = {
    {"NearZero", Band::NearZero, 11},       {"MidBand", Band::MidBand, 12},
    {"NearTop", Band::NearTop, 13},         {"AroundHalf", Band::AroundHalf, 14},
    {"AroundThird", Band::AroundThird, 15}, {"Mixed", Band::Mixed, 16},
    {"Boundaries", Band::Boundaries, 17},   {"Raster", Band::Raster, 18},
};

void PrintTo(const BandCase& band, std::ostream* out) {
    *out << band.name;
}

const std::uint32_t kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFu};

// One random input: frequencies on a grid of `unit` Hz inside a band, with a width and guards
// scaled to that grid (and now and then 0 or the extremes).
struct Input {
    FreqList candidates;
    FreqList required;
    std::uint64_t width = 0;
    ImdParams params{};

    imdref::Params refParams() const {
        return {params.kind, params.guard_1, params.guard_2, params.guard_3};
    }
};

std::string listText(const FreqList& list) {
    std::ostringstream out;
    out << '{';
    for (std::size_t i = 0; i < list.size(); ++i) {
        out << (i ? ", " : "") << list[i];
    }
    out << '}';
    return out.str();
}

std::string describe(const Input& in) {
    std::ostringstream out;
    out << "candidates " << listText(in.candidates) << "\nrequired " << listText(in.required)
        << "\nchannel_width " << in.width << ", kind " << in.params.kind << ", guards "
        << in.params.guard_1 << ' ' << in.params.guard_2 << ' ' << in.params.guard_3;
    return out.str();
}

class Generator {
public:
    Generator(Band band, std::uint64_t seed) : m_band(band), m_rng(seed) {}

    Rng& rng() { return m_rng; }

    // A list of up to maxLen frequencies in the band; repeats are likely and some are forced.
    FreqList frequencies(std::uint64_t unit, std::size_t maxLen) {
        const std::size_t n = m_rng.below(maxLen + 1);
        FreqList out;
        for (std::size_t i = 0; i < n; ++i) {
            if (!out.empty() && m_rng.chance(8)) {
                out.push_back(out[m_rng.below(out.size())]);
            } else {
                out.push_back(frequency(unit));
            }
        }
        return out;
    }

    // Width or guard: mostly a few grid steps, sometimes 0, 1, huge or the maximum.
    std::uint64_t distance(std::uint64_t unit, std::uint64_t steps) {
        switch (m_rng.below(12)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return kMax;
        case 3:
            return m_rng.next();
        case 4:
            return kMax - m_rng.below(3);
        default:
            return unit * m_rng.below(steps + 1) + m_rng.below(unit);
        }
    }

    std::uint64_t unit() {
        // 15 kHz puts products at multiples of 15 kHz from transmitters, where the exposure
        // terms are exact halves (99.5, 99, 98.5, ...) and rounding ties are common.
        const std::uint64_t units[] = {1, 1, 1, 3, 1000, 25000, 15000};
        return units[m_rng.below(7)];
    }

    Input input(std::uint32_t kind, std::size_t maxCandidates, std::size_t maxRequired) {
        Input in;
        const std::uint64_t grid = unit();
        in.candidates = frequencies(grid, maxCandidates);
        in.required = frequencies(grid, maxRequired);
        in.width = distance(grid, 30);
        in.params.kind = kind;
        in.params.guard_1 = distance(grid, 12);
        in.params.guard_2 = distance(grid, 12);
        in.params.guard_3 = distance(grid, 12);
        return in;
    }

private:
    static constexpr std::uint64_t kSteps = 160;

    std::uint64_t frequency(std::uint64_t unit) {
        const std::uint64_t offset = unit * m_rng.below(kSteps);
        switch (m_band) {
        case Band::NearZero:
            return offset;
        case Band::MidBand:
            return 400000000 + offset;
        case Band::NearTop:
            return kMax - offset;
        case Band::AroundHalf:
            return (kMax / 2 - unit * kSteps / 2) + offset;
        case Band::AroundThird:
            return (kMax / 3 - unit * kSteps / 2) + offset;
        case Band::Boundaries:
            return nearBoundary(unit);
        case Band::Raster:
            // From 40 grid steps up, so that most guards stay below every frequency, to five
            // times that: differences reach below 0 Hz and many products cannot be formed.
            return unit * (40 + m_rng.below(kSteps));
        case Band::Mixed:
            break;
        }
        // Clusters whose doublings, triplings and sums straddle 2^64 and whose differences
        // straddle 0.
        const std::uint64_t anchors[] = {0, kMax / 3, kMax / 2, kMax / 3 * 2, kMax - unit * kSteps};
        const std::uint64_t anchor = anchors[m_rng.below(5)];
        const std::uint64_t spread = std::min<std::uint64_t>(unit * kSteps, kMax - anchor);
        return anchor + std::min(offset, spread);
    }

    // A few grid steps from a value where 2x, 3x or a sum of two just fits or just overflows,
    // or where a difference just reaches 0: products of exactly 0 and 2^64 - 1 are common here.
    std::uint64_t nearBoundary(std::uint64_t unit) {
        const std::uint64_t anchors[] = {0,
                                         1,
                                         kMax / 3,
                                         kMax / 3 + 1,
                                         kMax / 2,
                                         kMax / 2 + 1,
                                         kMax / 3 * 2,
                                         kMax / 3 * 2 + 1,
                                         kMax - 1,
                                         kMax};
        const std::uint64_t anchor = anchors[m_rng.below(10)];
        const std::uint64_t step = unit * m_rng.below(4);
        if (m_rng.chance(50)) {
            return anchor >= step ? anchor - step : anchor;
        }
        return kMax - anchor >= step ? anchor + step : anchor;
    }

    Band m_band;
    Rng m_rng;
};

// An empty list still goes in as a non-null pointer: a null list is a different request.
const std::uint64_t* data(const FreqList& list) {
    static const std::uint64_t kNoElements[1] = {0};
    return list.empty() ? kNoElements : list.data();
}

FreqList sortedSet(const FreqSet& set) {
    FreqList out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

FreqList sortedList(FreqList list) {
    std::sort(list.begin(), list.end());
    return list;
}

FreqList copyOut(const TxSlice& s) {
    return s.len == 0 ? FreqList{} : FreqList(s.ptr, s.ptr + s.len);
}

// A product listing of the library, released after copying; checked for distinct values.
FreqList listing(TxSlice s) {
    FreqList values = copyOut(s);
    products_free(s.ptr, s.len);
    FreqList sorted = sortedList(values);
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
        << "listing holds a value twice";
    return sorted;
}

// Transmitter list exactly, the three product sets as sets.
void expectSameResult(ImdFreeTxs* lib, const imdref::ImdFreeTxs& ref) {
    ASSERT_NE(lib, nullptr);
    const TxSlice txs = imd_free_txs_txs(lib);
    EXPECT_EQ(copyOut(txs), ref.txs);
    EXPECT_EQ(imd_free_txs_txs_len(lib), ref.txs.size());
    EXPECT_EQ(imd_free_txs_txs_ptr(lib), txs.ptr);
    EXPECT_EQ(listing(imd_free_txs_two_tx_fifth_order_products(lib)),
              sortedSet(ref.two_tx_fifth_order));
    EXPECT_EQ(listing(imd_free_txs_two_tx_third_order_products(lib)),
              sortedSet(ref.two_tx_third_order));
    EXPECT_EQ(listing(imd_free_txs_three_tx_third_order_products(lib)),
              sortedSet(ref.three_tx_third_order));
}

class Differential : public ::testing::TestWithParam<BandCase> {
protected:
    Generator generator() const { return Generator(GetParam().band, GetParam().seed); }
};

TEST_P(Differential, SearchMatchesModel) {
    Generator gen = generator();
    for (int i = 0; i < 1200 && !HasFailure(); ++i) {
        const Input in = gen.input(kKinds[i % 10], 36, 0);
        SCOPED_TRACE(describe(in));
        ImdFreeTxs* lib =
            imd_free_txs_calculate(data(in.candidates), in.candidates.size(), in.width, in.params);
        expectSameResult(lib, imdref::imd_search(in.candidates, in.width, in.refParams()));
        imd_free_txs_free(lib);
    }
}

struct CallLog {
    std::vector<std::pair<Freq, std::uint64_t>> calls;
};

extern "C" void recordCall(std::uint64_t candidate, std::uint64_t index, void* userData) {
    static_cast<CallLog*>(userData)->calls.emplace_back(candidate, index);
}

TEST_P(Differential, CallbackSeesEveryCandidateAndSearchIsUnchanged) {
    Generator gen = generator();
    for (int i = 0; i < 400 && !HasFailure(); ++i) {
        const Input in = gen.input(kKinds[i % 10], 30, 0);
        SCOPED_TRACE(describe(in));
        CallLog log;
        std::vector<std::pair<Freq, std::uint64_t>> expectedCalls;
        const imdref::ImdFreeTxs ref = imdref::imd_search_with_progress(
            in.candidates, in.width, in.refParams(),
            [&](Freq f, std::uint64_t index) { expectedCalls.emplace_back(f, index); });

        ImdFreeTxs* lib = imd_free_txs_calculate_with_cb(data(in.candidates), in.candidates.size(),
                                                         in.width, recordCall, &log, in.params);
        EXPECT_EQ(log.calls, expectedCalls);
        expectSameResult(lib, ref);
        imd_free_txs_free(lib);

        // Without a callback the search runs silently and gives the same result.
        ImdFreeTxs* silent = imd_free_txs_calculate_with_cb(
            data(in.candidates), in.candidates.size(), in.width, nullptr, nullptr, in.params);
        expectSameResult(silent, ref);
        imd_free_txs_free(silent);
    }
}

TEST_P(Differential, RequiredTransmittersMatchModel) {
    Generator gen = generator();
    for (int i = 0; i < 900 && !HasFailure(); ++i) {
        const Input in = gen.input(kKinds[i % 10], 24, 10);
        SCOPED_TRACE(describe(in));
        ImdFreeTxs* lib = imd_free_txs_calculate_with_required_txs(
            data(in.candidates), in.candidates.size(), data(in.required), in.required.size(),
            in.width, in.params);
        expectSameResult(lib, imdref::imd_search_with_required(in.candidates, in.required, in.width,
                                                               in.refParams()));
        imd_free_txs_free(lib);
    }
}

// Three fixed transmitters and one candidate f at the edges where the library stops answering
// "does a three-transmitter product of f hit a transmitter?" through its indexes (a product
// t + b - a of the fixed set near f) and forms every product instead: f at or below the guard,
// where t + b - a would be negative, and f + max + guard at or just beyond 2^64 - 1, where
// t + b would overflow. Each row's guard rejects f in the model; the guard one below and one
// above are compared as well.
struct ThreeTxEdge {
    const char* name;
    FreqList required;
    Freq candidate;
    std::uint64_t guard;
};

void PrintTo(const ThreeTxEdge& edge, std::ostream* out) {
    *out << edge.name;
}

class ThreeTxEdges : public ::testing::TestWithParam<ThreeTxEdge> {};

TEST_P(ThreeTxEdges, SearchMatchesModelAroundTheGuard) {
    const ThreeTxEdge& e = GetParam();
    const FreqList candidates{e.candidate};
    for (std::uint64_t guard : {e.guard - 1, e.guard, e.guard + 1}) {
        for (const ImdParams params : {ImdParams{1, guard, 0, 0}, ImdParams{6, 0, guard, 0}}) {
            const imdref::Params refParams{params.kind, params.guard_1, params.guard_2,
                                           params.guard_3};
            SCOPED_TRACE("kind " + std::to_string(params.kind) + ", guard " +
                         std::to_string(guard));
            const imdref::ImdFreeTxs ref =
                imdref::imd_search_with_required(candidates, e.required, 0, refParams);
            if (guard == e.guard) {
                EXPECT_EQ(ref.txs, e.required) << "the row no longer rejects its candidate";
            }
            ImdFreeTxs* lib = imd_free_txs_calculate_with_required_txs(
                candidates.data(), 1, e.required.data(), e.required.size(), 0, params);
            expectSameResult(lib, ref);
            imd_free_txs_free(lib);
        }
    }
}

constexpr Freq kHalf = kMax / 2; // 2^63 - 1

const ThreeTxEdge kThreeTxEdges[] = {
    // 1 + 30 - 11 = 20 lies 2 from 18, while 18 + 11 - 30 cannot be formed.
    {"CandidateBelowGuard", {18, 30, 11}, 1, 2},
    // 15 + 22 - 37 = 0 lies exactly the guard 6 from the candidate 6.
    {"CandidateEqualsGuard", {15, 37, 22}, 6, 6},
    // f + max + guard is exactly 2^64 - 1.
    {"SumReachesTheTop", {kHalf - 3, kHalf - 5, kHalf - 7}, kHalf - 17, 21},
    // f + max + guard is 2^64: f + (2^63 + 20) - (2^63 - 13) lies 5 from 2^63 + 13, while
    // (2^63 + 13) + (2^63 - 13) - (2^63 + 20) cannot be formed, as its first sum overflows.
    {"SumOneBeyondTheTop", {kHalf + 21, kHalf - 12, kHalf + 14}, kHalf - 24, 5},
};

INSTANTIATE_TEST_SUITE_P(Library, ThreeTxEdges, ::testing::ValuesIn(kThreeTxEdges),
                         [](const ::testing::TestParamInfo<ThreeTxEdge>& edgeInfo) {
                             return std::string(edgeInfo.param.name);
                         });

// Rank keys that any summation order of a transmitter's terms can produce.
//
// Each term max(0, 100 + d * k) is computed the same way on both sides; only the order in which
// the terms are added is free (it follows hash-set iteration, or whatever order an index yields).
// Two cases:
// - Exact sums. Let q be the largest power of two that divides every non-zero term (terms like
//   100 or 99.5 have q = 0.5). Every partial sum of any order is then a multiple of q, and while
//   the total stays below 2^53 * q every partial sum is representable: every order gives the
//   same, exact score and exactly one key is allowed (so 99.5 + 100 must give 200, never 199).
// - Otherwise the sum of n non-zero terms in any order lies within (n - 1) * u * S of the exact
//   sum S (u = 2^-53, all terms non-negative). We take a compensated sum as S, widen it by
//   2 * n * eps * S (eps = 2u: four times the bound, which also covers the compensated sum's own
//   error) and allow every key that rounding a value of that interval gives. Two keys are allowed
//   only when the interval straddles a half-way point, i.e. for a score within about 1e-12 of x.5.
struct KeyRange {
    std::int64_t lo;
    std::int64_t hi;
};

// Largest power of two that divides the (positive, finite) double x.
double granule(double x) {
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int zeros = 0;
    while ((mantissa & 1u) == 0) {
        mantissa >>= 1;
        ++zeros;
    }
    return std::ldexp(1.0, exponent - 53 + zeros);
}

KeyRange allowedKeys(const imdref::ImdFreeTxs& ref, Freq t) {
    double sum = 0.0;
    double compensation = 0.0;
    double finest = std::numeric_limits<double>::infinity();
    std::uint64_t nonZero = 0;
    for (const FreqSet* set :
         {&ref.two_tx_fifth_order, &ref.three_tx_third_order, &ref.two_tx_third_order}) {
        for (Freq p : *set) {
            const double term = imdref::exposure_term(t, p);
            if (term == 0.0) {
                continue;
            }
            ++nonZero;
            finest = std::min(finest, granule(term));
            const double next = sum + term;
            compensation += sum >= term ? (sum - next) + term : (term - next) + sum;
            sum = next;
        }
    }
    const double score = sum + compensation;
    const bool exact = nonZero <= 1 || score < std::ldexp(finest, 52);
    const double bound = exact ? 0.0 : 2.0 * static_cast<double>(nonZero) * DBL_EPSILON * score;
    return {imdref::rank_key(score - bound), imdref::rank_key(score + bound)};
}

// The library's order must be a stable sort by keys that each lie in their allowed range: walk
// it choosing the smallest feasible key for each transmitter. Repeated frequencies (possible
// with required transmitters) are matched to their list positions in order.
void expectRankedLikeModel(const FreqList& ranked, const imdref::ImdFreeTxs& ref) {
    ASSERT_EQ(sortedList(ranked), sortedList(ref.txs)) << "ranking is not a permutation";
    std::vector<bool> used(ref.txs.size(), false);
    std::int64_t key = std::numeric_limits<std::int64_t>::min();
    std::size_t lastPosition = 0;
    bool first = true;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        std::size_t position = 0;
        while (used[position] || ref.txs[position] != ranked[k]) {
            ++position;
        }
        used[position] = true;
        const KeyRange range = allowedKeys(ref, ranked[k]);
        std::int64_t chosen = std::max(range.lo, key);
        if (!first && chosen == key && position < lastPosition) {
            ++chosen;
        }
        ASSERT_LE(chosen, range.hi)
            << "transmitter " << ranked[k] << " (list position " << position << ", score "
            << imdref::exposure_score(ref, ranked[k]) << ") is out of order at rank " << k
            << "; model order " << listText(imdref::ranked_txs(ref)) << ", library order "
            << listText(ranked);
        key = chosen;
        lastPosition = position;
        first = false;
    }
}

TEST_P(Differential, RankingMatchesModelUpToSummationOrder) {
    Generator gen = generator();
    for (int i = 0; i < 600 && !HasFailure(); ++i) {
        // Required transmitters give repeated and crowded lists with many nearby products.
        const Input in = gen.input(kKinds[i % 10], 16, 8);
        SCOPED_TRACE(describe(in));
        const imdref::ImdFreeTxs ref =
            imdref::imd_search_with_required(in.candidates, in.required, in.width, in.refParams());
        ImdFreeTxs* lib = imd_free_txs_calculate_with_required_txs(
            data(in.candidates), in.candidates.size(), data(in.required), in.required.size(),
            in.width, in.params);
        ASSERT_EQ(copyOut(imd_free_txs_txs(lib)), ref.txs);

        const TxSlice ranked = imd_free_txs_ranked_txs(lib);
        EXPECT_EQ(ranked.len, ref.txs.size());
        expectRankedLikeModel(copyOut(ranked), ref);
        ranked_txs_free(ranked.ptr, ranked.len);

        const std::uint64_t len = imd_free_txs_txs_len(lib);
        std::uint64_t* rankedPtr = imd_free_txs_ranked_txs_ptr(lib);
        expectRankedLikeModel(copyOut(TxSlice{rankedPtr, len}), ref);
        ranked_txs_ptr_free(rankedPtr, len);
        imd_free_txs_free(lib);
    }
}

// All products of one kind that the list forms, as validation builds them.
FreqSet allProducts(ProductKind kind, const FreqList& txs) {
    FreqSet out;
    const std::size_t n = txs.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (kind == ProductKind::three_tx_third_order) {
                for (std::size_t k = j + 1; k < n; ++k) {
                    for (Freq p : imdref::triple_third_order_products(txs[i], txs[j], txs[k])) {
                        out.insert(p);
                    }
                }
            } else {
                const FreqList products = kind == ProductKind::two_tx_fifth_order
                                              ? imdref::pair_fifth_order_products(txs[i], txs[j])
                                              : imdref::pair_third_order_products(txs[i], txs[j]);
                out.insert(products.begin(), products.end());
            }
        }
    }
    return out;
}

ProductKind kindOfCode(std::uint32_t code) {
    switch (code) {
    case imdref::TwoTxFifthOrderProduct:
        return ProductKind::two_tx_fifth_order;
    case imdref::ThreeTxThirdOrderProduct:
        return ProductKind::three_tx_third_order;
    default:
        return ProductKind::two_tx_third_order;
    }
}

void expectSameValidation(const FreqList& txs, std::uint64_t width, const ImdParams& params,
                          const imdref::Params& refParams) {
    const imdref::Validation ref = imdref::validate(txs, width, refParams);
    const ImdValidation lib = validate_imd_free_txs(data(txs), txs.size(), width, params);
    ASSERT_EQ(lib.code, ref.code);
    EXPECT_EQ(validate_simple_imd_free_txs(data(txs), txs.size(), width, params), ref.code);
    if (ref.code == imdref::ChannelOverlap) {
        EXPECT_EQ(lib.tx, ref.tx);
        EXPECT_EQ(lib.other, ref.other);
    } else if (ref.code != imdref::Valid) {
        // Which conflicting product is reported is free; it must be a product of that kind
        // formed by the list, and tx the first transmitter of the list within its guard.
        const ProductKind kind = kindOfCode(ref.code);
        const std::uint64_t guard = *imdref::guard_for(refParams, kind);
        EXPECT_EQ(allProducts(kind, txs).count(lib.other), 1u)
            << lib.other << " is not such a product of the list";
        const auto firstHit = std::find_if(txs.begin(), txs.end(), [&](Freq t) {
            return imdref::abs_diff(t, lib.other) <= guard;
        });
        ASSERT_NE(firstHit, txs.end()) << "product " << lib.other << " hits no transmitter";
        EXPECT_EQ(lib.tx, *firstHit);
    }
}

TEST_P(Differential, ValidationMatchesModel) {
    Generator gen = generator();
    for (int i = 0; i < 1200 && !HasFailure(); ++i) {
        const Input in = gen.input(kKinds[i % 10], 12, 0);
        SCOPED_TRACE(describe(in));
        // A raw list (overlaps likely), then a search result under a smaller width, which passes
        // the overlap test and so exercises the product tests, blind spot included.
        expectSameValidation(in.candidates, in.width, in.params, in.refParams());
        const std::uint64_t searchWidth = in.width / (1 + gen.rng().below(4));
        const FreqList accepted =
            imdref::imd_search(in.candidates, searchWidth, imdref::Params{7, 0, 0, 0}).txs;
        SCOPED_TRACE("search result " + listText(accepted));
        expectSameValidation(accepted, searchWidth, in.params, in.refParams());
    }
}

void expectLevelLikeModel(const char* level, const FreqList& lib, const FreqList& ref,
                          const imdref::SmartImdFreeTxs& plan) {
    SCOPED_TRACE(level);
    EXPECT_EQ(sortedList(lib), sortedList(ref));
    for (std::size_t k = 1; k < lib.size(); ++k) {
        EXPECT_LE(imdref::proximity_count(plan, lib[k - 1]), imdref::proximity_count(plan, lib[k]))
            << "scores decrease between " << lib[k - 1] << " and " << lib[k] << " in "
            << listText(lib);
    }
}

// Each ranked list of the library's plan holds the model's frequencies of that level, in an
// order whose model scores never decrease.
void expectPlanLikeModel(const SmartImdFreeTxs* lib, const imdref::SmartImdFreeTxs& ref) {
    ASSERT_NE(lib, nullptr);
    expectLevelLikeModel("lenient", copyOut(smart_imd_free_txs_ranked_lenient_txs(lib)),
                         ref.ranked_lenient, ref);
    expectLevelLikeModel("moderate", copyOut(smart_imd_free_txs_ranked_moderate_txs(lib)),
                         ref.ranked_moderate, ref);
    expectLevelLikeModel("strictest", copyOut(smart_imd_free_txs_ranked_strictest_txs(lib)),
                         ref.ranked_strictest, ref);
}

TEST_P(Differential, PlannerMatchesModel) {
    Generator gen = generator();
    for (int i = 0; i < 120 && !HasFailure(); ++i) {
        // The planner's guards are 49 to 99 kHz and its window 125 kHz: use a kHz grid.
        const std::uint64_t units[] = {5000, 25000, 50000, 100000};
        const std::uint64_t unit = units[gen.rng().below(4)];
        const FreqList candidates = gen.frequencies(unit, 120);
        const std::uint64_t width = gen.distance(unit, 12);
        std::ostringstream trace;
        trace << "candidates " << listText(candidates) << "\nchannel_width " << width;
        SCOPED_TRACE(trace.str());

        const imdref::SmartImdFreeTxs ref = imdref::smart_calculate(candidates, width);
        SmartImdFreeTxs* lib =
            smart_imd_free_txs_calculate(data(candidates), candidates.size(), width);
        expectPlanLikeModel(lib, ref);
        smart_imd_free_txs_free(lib);
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, Differential, ::testing::ValuesIn(kBands),
                         [](const ::testing::TestParamInfo<BandCase>& bandInfo) {
                             return std::string(bandInfo.param.name);
                         });

// Realistic sizes: a whole UHF band on a 25 kHz grid (tens of transmitters, thousands of
// products) and dense random bands, where any index or shortcut of the library meets many
// members at once.
struct LargeCase {
    const char* name;
    FreqList (*candidates)();
    std::uint64_t width;
    ImdParams params;
};

void PrintTo(const LargeCase& c, std::ostream* out) {
    *out << c.name;
}

FreqList uhfGrid() {
    FreqList out;
    for (Freq f = 470000000; f <= 608000000; f += 25000) {
        out.push_back(f);
    }
    return out;
}

FreqList uhfGridShuffled() {
    FreqList out = uhfGrid();
    Rng rng(21);
    for (std::size_t i = out.size(); i > 1; --i) {
        std::swap(out[i - 1], out[rng.below(i)]);
    }
    return out;
}

FreqList randomBand(std::uint64_t seed, std::size_t count, Freq low, std::uint64_t span) {
    Rng rng(seed);
    FreqList out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(low + rng.below(span));
    }
    return out;
}

FreqList denseThird() {
    return randomBand(22, 2000, 400000000, 50000000);
}
FreqList denseAllKinds() {
    return randomBand(23, 1500, 400000000, 30000000);
}

const LargeCase kLargeCases[] = {
    {"UhfAscending", uhfGrid, 200000, {6, 89000, 49000, 99000}},
    {"UhfShuffled", uhfGridShuffled, 200000, {6, 89000, 49000, 99000}},
    {"DenseThird", denseThird, 100000, {3, 10000, 0, 0}},
    {"DenseAllKinds", denseAllKinds, 50000, {6, 10000, 5000, 10000}},
};

class LargeInputs : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeInputs, SearchRankingValidationAndPlanMatchModel) {
    const LargeCase& c = GetParam();
    const FreqList candidates = c.candidates();
    const imdref::Params params{c.params.kind, c.params.guard_1, c.params.guard_2,
                                c.params.guard_3};

    const imdref::ImdFreeTxs ref = imdref::imd_search(candidates, c.width, params);
    ImdFreeTxs* lib =
        imd_free_txs_calculate(data(candidates), candidates.size(), c.width, c.params);
    expectSameResult(lib, ref);
    const TxSlice ranked = imd_free_txs_ranked_txs(lib);
    expectRankedLikeModel(copyOut(ranked), ref);
    ranked_txs_free(ranked.ptr, ranked.len);
    imd_free_txs_free(lib);

    // The result itself, and, with only repeats counting as overlaps, the result with more
    // candidates appended: product hits all over the list.
    expectSameValidation(ref.txs, c.width, c.params, params);
    FreqList crowded = ref.txs;
    for (std::size_t i = 0; i < candidates.size() && crowded.size() < ref.txs.size() + 40; i += 7) {
        if (std::find(crowded.begin(), crowded.end(), candidates[i]) == crowded.end()) {
            crowded.push_back(candidates[i]);
        }
    }
    expectSameValidation(crowded, 0, c.params, params);

    // Twenty fixed transmitters spread over the candidates' range.
    const auto [low, high] = std::minmax_element(candidates.begin(), candidates.end());
    FreqList required;
    for (std::uint64_t i = 0; i < 20; ++i) {
        required.push_back(*low + (*high - *low) / 40 * (2 * i + 1));
    }
    ImdFreeTxs* withRequired = imd_free_txs_calculate_with_required_txs(
        data(candidates), candidates.size(), data(required), required.size(), c.width, c.params);
    expectSameResult(withRequired,
                     imdref::imd_search_with_required(candidates, required, c.width, params));
    imd_free_txs_free(withRequired);

    const imdref::SmartImdFreeTxs plan = imdref::smart_calculate(candidates, c.width);
    SmartImdFreeTxs* libPlan =
        smart_imd_free_txs_calculate(data(candidates), candidates.size(), c.width);
    expectPlanLikeModel(libPlan, plan);
    smart_imd_free_txs_free(libPlan);
}

INSTANTIATE_TEST_SUITE_P(Bands, LargeInputs, ::testing::ValuesIn(kLargeCases),
                         [](const ::testing::TestParamInfo<LargeCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The benchmark's workloads at the sizes where the library's sets and indexes grow the most:
// 470-700 MHz in ascending and shuffled order, a 25 kHz raster with hundreds of two-transmitter
// third-order transmitters, and 100 and 200 transmitters fixed in advance around 1,001
// candidates. The largest of the benchmark (100,000 candidates, 400 fixed transmitters) are
// compared there, where the model's seconds do not weigh on every test run.
struct ScaleCase {
    const char* name;
    FreqList (*candidates)();
    FreqList (*required)();
    ImdParams params;
    bool plan; // the planner too
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr ImdParams kUhfKinds{6, 89000, 49000, 99000};

FreqList noRequired() {
    return {};
}

const ScaleCase kScaleCases[] = {
    {"Wide1kAscending", [] { return imdbench::wideCandidates(1001); }, noRequired, kUhfKinds, true},
    {"Wide1kShuffled", [] { return imdbench::shuffled(imdbench::wideCandidates(1001), 31); },
     noRequired, kUhfKinds, true},
    {"Wide20kAscending", [] { return imdbench::wideCandidates(20001); }, noRequired, kUhfKinds,
     true},
    {"Wide20kShuffled", [] { return imdbench::shuffled(imdbench::wideCandidates(20001), 32); },
     noRequired, kUhfKinds, false},
    {"RasterThird12k",
     [] { return imdbench::rasterCandidates(12500); },
     noRequired,
     {3, 99000, 0, 0},
     false},
    {"Required100", [] { return imdbench::wideCandidates(1001); },
     [] { return imdbench::rasterRequired(100); }, kUhfKinds, false},
    {"Required200", [] { return imdbench::wideCandidates(1001); },
     [] { return imdbench::rasterRequired(200); }, kUhfKinds, false},
};

class ScaleInputs : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleInputs, SearchAndPlanMatchModel) {
    const ScaleCase& c = GetParam();
    const FreqList candidates = c.candidates();
    const FreqList required = c.required();
    const imdref::Params params{c.params.kind, c.params.guard_1, c.params.guard_2,
                                c.params.guard_3};
    const std::uint64_t width = imdbench::kUhfWidth;

    ImdFreeTxs* lib = imd_free_txs_calculate_with_required_txs(
        data(candidates), candidates.size(), data(required), required.size(), width, c.params);
    expectSameResult(lib, imdref::imd_search_with_required(candidates, required, width, params));
    imd_free_txs_free(lib);

    if (c.plan) {
        const imdref::SmartImdFreeTxs plan = imdref::smart_calculate(candidates, width);
        SmartImdFreeTxs* libPlan =
            smart_imd_free_txs_calculate(data(candidates), candidates.size(), width);
        expectPlanLikeModel(libPlan, plan);
        smart_imd_free_txs_free(libPlan);
    }
}

INSTANTIATE_TEST_SUITE_P(Benchmark, ScaleInputs, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
