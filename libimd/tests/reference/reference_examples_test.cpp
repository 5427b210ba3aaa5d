// The model is only worth comparing against if it reproduces the documented examples.

#include "imd_reference.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

using imdref::Freq;
using imdref::FreqList;
using imdref::FreqSet;
using imdref::Params;
using imdref::ProductKind;

// Largest 64-bit value, used to push sums into overflow and to test a channel width at the very
// top of the range.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A hash set iterates in no fixed order, so its contents are copied into a list and sorted before
// being compared with a literal.
FreqList sorted(const FreqSet& set) {
    FreqList out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Works on its own copy, so the caller's list keeps its order. It suits checks where only the
// members matter and ties may fall either way.
FreqList sorted(FreqList list) {
    std::sort(list.begin(), list.end());
    return list;
}

TEST(ReferenceProducts, PairAndTripleProductsLeaveOutNegativeAndOverflowingValues) {
    // Of 2a - b and 2b - a only 2 * 300 - 100 = 500 remains, since 2 * 100 - 300 is negative. In
    // the fifth-order form 3 * 300 - 2 * 100 = 700 remains. Swapping the arguments below must not
    // change either result.
    EXPECT_EQ(imdref::pair_third_order_products(100, 300), FreqList{500});
    EXPECT_EQ(imdref::pair_fifth_order_products(100, 300), FreqList{700});
    EXPECT_EQ(imdref::pair_third_order_products(300, 100), FreqList{500});
    EXPECT_EQ(imdref::pair_fifth_order_products(300, 100), FreqList{700});
    // The order is a + b - c, a + c - b, b + c - a: 200 + 100 - 300 = 0, 200 + 300 - 100 = 400,
    // 100 + 300 - 200 = 200. Zero is a valid product; only values below it are dropped.
    EXPECT_EQ(imdref::triple_third_order_products(200, 100, 300), (FreqList{0, 400, 200}));

    // Doubling or tripling 2^63 overflows, and the opposite form would be negative, so neither
    // product is left.
    const Freq half = Freq{1} << 63;
    EXPECT_TRUE(imdref::pair_third_order_products(half, 1).empty());
    EXPECT_TRUE(imdref::pair_fifth_order_products(half, 1).empty());
    // Equal frequencies form no product, although 2 * 7 - 7 would be representable. The same holds
    // for a triple in which one value occurs twice.
    EXPECT_TRUE(imdref::pair_third_order_products(7, 7).empty());
    EXPECT_TRUE(imdref::triple_third_order_products(5, 9, 5).empty());
    // Sums at the top of the range: a + b overflows, the other two forms do not.
    EXPECT_EQ(imdref::triple_third_order_products(kMax - 1, kMax - 2, 1), (FreqList{2, 0}));
}

// Two channels conflict when their distance is at most width / 2 in integer division. Width 5
// gives radius 2, so 12 conflicts with 10 and 13 does not; width 1 gives radius 0, which leaves
// only equal frequencies in conflict.
TEST(ReferenceProducts, ChannelRadiusIsHalfTheWidthRoundedDown) {
    EXPECT_TRUE(imdref::channel_conflict(10, 10, 0));
    EXPECT_FALSE(imdref::channel_conflict(10, 11, 1));
    EXPECT_TRUE(imdref::channel_conflict(10, 11, 2));
    EXPECT_TRUE(imdref::channel_conflict(10, 12, 5));
    EXPECT_FALSE(imdref::channel_conflict(10, 13, 5));
    EXPECT_TRUE(imdref::channel_conflict(0, kMax >> 1, kMax));
    EXPECT_FALSE(imdref::channel_conflict(0, (kMax >> 1) + 1, kMax));
}

TEST(ReferenceProducts, GuardsAreDealtToTheEnabledKindsInGuardOrder) {
    // A kind that is not enabled reads as 0 here. That is unambiguous because the guards 11, 22
    // and 33 are all nonzero.
    const auto g = [](std::uint32_t kind, ProductKind product) {
        return imdref::guard_for(Params{kind, 11, 22, 33}, product).value_or(0);
    };
    using PK = ProductKind;
    // Columns follow the guard order. A disabled kind uses up no guard: kind 4 skips the
    // three-transmitter column, so the last column gets the second guard, 22. From 7 upwards the
    // listed kinds enable nothing.
    const struct {
        std::uint32_t kind;
        std::uint64_t fifth, three, third;
    } table[] = {{0, 11, 0, 0},  {1, 0, 11, 0},         {2, 11, 22, 0},  {3, 0, 0, 11},
                 {4, 11, 0, 22}, {5, 0, 11, 22},        {6, 11, 22, 33}, {7, 0, 0, 0},
                 {8, 0, 0, 0},   {0xFFFFFFFFu, 0, 0, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(g(row.kind, PK::two_tx_fifth_order), row.fifth);
        EXPECT_EQ(g(row.kind, PK::three_tx_third_order), row.three);
        EXPECT_EQ(g(row.kind, PK::two_tx_third_order), row.third);
    }
}

// Candidates 100, 105, 110, 130, 160, 200 with kind 3, guard 10, width 20: outcome and
// third-order set after each candidate.
TEST(ReferenceSearch, ReproducesTheStepByStepTable) {
    // The channel radius is 10, so 105 and 110 are too close to 100. Adding 130 creates 2 * 100 -
    // 130 = 70 and 2 * 130 - 100 = 160, and the latter rules out candidate 160. Adding 200 creates
    // 0 and 300 with 100, and 60 and 270 with 130.
    const FreqList candidates{100, 105, 110, 130, 160, 200};
    const Params params{3, 10, 0, 0};
    const struct {
        FreqList txs;
        FreqList third;
    } after[] = {{{100}, {}},
                 {{100}, {}},
                 {{100}, {}},
                 {{100, 130}, {70, 160}},
                 {{100, 130}, {70, 160}},
                 {{100, 130, 200}, {0, 60, 70, 160, 270, 300}}};
    // The search takes candidates in order, so running it on the first n of them shows the state
    // after the n-th.
    for (std::size_t n = 1; n <= candidates.size(); ++n) {
        SCOPED_TRACE(candidates[n - 1]);
        const FreqList prefix(candidates.begin(), candidates.begin() + static_cast<long>(n));
        const imdref::ImdFreeTxs r = imdref::imd_search(prefix, 20, params);
        EXPECT_EQ(r.txs, after[n - 1].txs);
        EXPECT_EQ(sorted(r.two_tx_third_order), after[n - 1].third);
        EXPECT_TRUE(r.two_tx_fifth_order.empty());
        EXPECT_TRUE(r.three_tx_third_order.empty());
    }
}

TEST(ReferenceSearch, ThreeTransmitterProductOnTheCandidateItselfIsNotTested) {
    // The last candidate forms 100 + 300 - 200 = 200, which is its own frequency. It is accepted
    // all the same, and the product is still stored.
    const imdref::ImdFreeTxs r = imdref::imd_search({100, 300, 200}, 2, Params{1, 10, 0, 0});
    EXPECT_EQ(r.txs, (FreqList{100, 300, 200}));
    EXPECT_EQ(sorted(r.three_tx_third_order), (FreqList{0, 200, 400}));
}

TEST(ReferenceSearch, ProgressSeesEveryCandidateBeforeItIsDecided) {
    std::vector<std::pair<Freq, std::uint64_t>> calls;
    // With width 0 only an equal frequency conflicts, so the second and third 100 are rejected.
    // The callback must still receive them, each with its position in the candidate list.
    const imdref::ImdFreeTxs r = imdref::imd_search_with_progress(
        {100, 100, 100}, 0, Params{6, 0, 0, 0},
        [&](Freq f, std::uint64_t i) { calls.emplace_back(f, i); });
    EXPECT_EQ(r.txs, FreqList{100});
    const std::vector<std::pair<Freq, std::uint64_t>> expected{{100, 0}, {100, 1}, {100, 2}};
    EXPECT_EQ(calls, expected);
}

TEST(ReferenceSearch, RequiredTransmittersArePlacedUntestedAndRuleOutCandidates) {
    const Params params{3, 10, 0, 0};
    // The required 100 and 130 bring in the products 70 and 160, so candidate 160 falls out and
    // 200 is kept.
    const imdref::ImdFreeTxs r =
        imdref::imd_search_with_required({160, 200}, {100, 130}, 20, params);
    EXPECT_EQ(r.txs, (FreqList{100, 130, 200}));

    // These two are only 5 Hz apart with a radius of 10, yet both stay and their products 95 and
    // 110 are recorded.
    const imdref::ImdFreeTxs close = imdref::imd_search_with_required({}, {100, 105}, 20, params);
    EXPECT_EQ(close.txs, (FreqList{100, 105}));
    EXPECT_EQ(sorted(close.two_tx_third_order), (FreqList{95, 110}));

    // A repeated required transmitter stays twice in the list, but the pair of equal values adds
    // no product.
    const imdref::ImdFreeTxs twice =
        imdref::imd_search_with_required({}, {100, 130, 100}, 20, params);
    EXPECT_EQ(twice.txs, (FreqList{100, 130, 100}));
    EXPECT_EQ(sorted(twice.two_tx_third_order), (FreqList{70, 160}));
}

TEST(ReferenceValidation, EquallySpacedListConflictsOnTheMiddleTransmitter) {
    const Freq f = 1000;
    const Freq s = 100;
    // Gives 1000, 1200, 1100. Radius and guard are both 99, one below the spacing, so neighbours
    // do not overlap and the products 900 and 1300 miss the outer transmitters by 100. Only 1000 +
    // 1200 - 1100 = 1100 hits.
    const FreqList list{f, f + 2 * s, f + s};
    const imdref::Validation three = imdref::validate(list, 2 * s - 2, Params{1, s - 1, 0, 0});
    EXPECT_EQ(three.code, imdref::ThreeTxThirdOrderProduct);
    EXPECT_EQ(three.tx, f + s);
    EXPECT_EQ(three.other, f + s);

    // All kinds are enabled here. The nearest fifth-order products, 900 and 1300, miss by 100
    // against a guard of 99. The three-transmitter hit on 1100 exists too, so the expected code
    // also fixes that the two-transmitter third order is tested first.
    const imdref::Validation third = imdref::validate(list, 2 * s - 2, Params{6, s - 1, 0, 0});
    EXPECT_EQ(third.code, imdref::TwoTxThirdOrderProduct);
    // Either hit may be reported: 2(f+s) - f on f + 2s, or 2(f+s) - (f+2s) on f.
    EXPECT_EQ(third.tx, third.other);
    EXPECT_TRUE(third.tx == f || third.tx == f + 2 * s);

    // Distance 50 equals the radius and counts as overlap, even though the two are not adjacent in
    // the list. With width 101 the radius is still 50, so 51 is far enough; kind 7 leaves just the
    // channel check.
    const imdref::Validation overlap = imdref::validate({500, 700, 550}, 100, Params{6, 0, 0, 0});
    EXPECT_EQ(overlap.code, imdref::ChannelOverlap);
    EXPECT_EQ(overlap.tx, 500u);
    EXPECT_EQ(overlap.other, 550u);
    EXPECT_EQ(imdref::validate({500, 551}, 101, Params{7, 0, 0, 0}).code, imdref::Valid);
}

TEST(ReferenceRanking, TermFallsLinearlyAndKeysRoundHalvesAway) {
    // The term loses 1 per 30 kHz of distance in either direction: 30 kHz gives 99, 1.5 MHz gives
    // 50, and 3 MHz reaches 0.
    EXPECT_EQ(imdref::exposure_term(5000000, 5000000), 100.0);
    EXPECT_DOUBLE_EQ(imdref::exposure_term(5000000, 5030000), 99.0);
    EXPECT_DOUBLE_EQ(imdref::exposure_term(5000000, 3500000), 50.0);
    EXPECT_EQ(imdref::exposure_term(5000000, 8000000), 0.0);
    EXPECT_GT(imdref::exposure_term(5000000, 7999999), 0.0);
    EXPECT_LT(imdref::exposure_term(5000000, 7999999), 0.0001);
    // Rounding halves to even would also give 50 for 49.5 but not 51 for 50.5, so this value tells
    // the two rules apart.
    EXPECT_EQ(imdref::rank_key(50.5), 51);
    EXPECT_EQ(imdref::rank_key(49.5), 50);
    EXPECT_EQ(imdref::rank_key(49.6), 50);
    EXPECT_EQ(imdref::rank_key(50.4), 50);
}

TEST(ReferenceRanking, EqualKeysKeepListOrder) {
    imdref::ImdFreeTxs r;
    // A (listed first) sits on a product: 100. B and C: nothing in reach, 0.
    r.txs = {20000000, 30000000, 40000000};
    r.two_tx_third_order = {20000000};
    EXPECT_EQ(imdref::ranked_txs(r), (FreqList{30000000, 40000000, 20000000}));
    // Without products all keys are 0, and the stable sort must return the list unchanged.
    r.two_tx_third_order.clear();
    EXPECT_EQ(imdref::ranked_txs(r), r.txs);
}

// Five candidates 101.0 .. 102.3 MHz with a 200 kHz channel.
TEST(ReferencePlanner, ReproducesTheFiveTransmitterExample) {
    const FreqList candidates{101000000, 101400000, 101600000, 101900000, 102300000};
    const imdref::SmartImdFreeTxs plan = imdref::smart_calculate(candidates, 200000);
    EXPECT_EQ(plan.lenient.txs, candidates);
    EXPECT_EQ(plan.moderate.txs, (FreqList{101000000, 101400000, 101900000, 102300000}));
    EXPECT_EQ(plan.strictest.txs, (FreqList{101000000, 101400000, 101900000}));
    // Five transmitters make 10 pairs with two products each and 10 triples with three each.
    // Repeated values stay in the lists.
    EXPECT_EQ(plan.two_tx_fifth_order_products.size(), 20u);
    EXPECT_EQ(plan.three_tx_third_order_products.size(), 30u);
    EXPECT_EQ(plan.two_tx_third_order_products.size(), 20u);

    // For 101.6 MHz the entries within 125 kHz are 101.5 from 2 * 101.9 - 102.3, 101.5 from 101.0
    // + 101.9 - 101.4, and 101.7 from two different triples. The repeat counts twice, which makes
    // 4.
    const std::pair<Freq, std::uint64_t> scores[] = {
        {101000000, 7}, {101400000, 5}, {101600000, 4}, {101900000, 7}, {102300000, 5}};
    for (const auto& [f, score] : scores) {
        EXPECT_EQ(imdref::proximity_count(plan, f), score) << f;
    }
    // Here each ranked list holds just the transmitters that no stricter plan contains: 101.6 MHz
    // drops out at moderate, 102.3 MHz at strictest.
    EXPECT_EQ(plan.ranked_lenient, FreqList{101600000});
    EXPECT_EQ(plan.ranked_moderate, FreqList{102300000});
    ASSERT_EQ(plan.ranked_strictest.size(), 3u);
    EXPECT_EQ(plan.ranked_strictest[0], 101400000u);
    // 101.0 and 101.9 MHz tie at score 7, so only the first place is fixed and the rest is
    // compared as a set.
    EXPECT_EQ(sorted(plan.ranked_strictest), (FreqList{101000000, 101400000, 101900000}));
    ASSERT_EQ(plan.scored_strictest.size(), 3u);
    EXPECT_EQ(plan.scored_strictest[0].score, 5u);
    EXPECT_EQ(plan.scored_strictest[2].score, 7u);
}

TEST(ReferencePlanner, WindowBoundaryIsInclusive) {
    imdref::SmartImdFreeTxs plan;
    plan.two_tx_third_order_products = {1000000, 1250000, 1250001, 1000000};
    // The window runs from 1000000 to 1250000. Both copies of the lower end and the upper end
    // count, while 1250001 is just outside.
    EXPECT_EQ(imdref::proximity_count(plan, 1125000), 3u);
    EXPECT_EQ(imdref::proximity_count(plan, 875000), 2u);
}

} // namespace
