#pragma once
// Straightforward model of the intermodulation planner: linear scans of node-based hash sets
// and plain lists, the n^4 proximity ranking, no indexes and no shortcuts. It is deliberately
// slow and literal so that the fast library can be checked against it on random inputs and
// benchmarked side by side with it. Nothing here depends on the library's sources.
//
// All frequencies, products, distances, widths and guards are unsigned 64-bit Hz.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace imdref {

using Freq = std::uint64_t;
using FreqSet = std::unordered_set<Freq>;
using FreqList = std::vector<Freq>;

struct Params {
    std::uint32_t kind = 0;
    std::uint64_t guard_1 = 0;
    std::uint64_t guard_2 = 0;
    std::uint64_t guard_3 = 0;
};

// Guard order: the guards of a parameter record are dealt out to the enabled kinds in this order.
enum class ProductKind { two_tx_fifth_order, three_tx_third_order, two_tx_third_order };

// Order in which a search result stores its sets and a search tests the kinds.
inline constexpr ProductKind kStorageOrder[3] = {ProductKind::two_tx_fifth_order,
                                                 ProductKind::two_tx_third_order,
                                                 ProductKind::three_tx_third_order};

// The guard of a kind under `params`, or nothing when `kind` does not enable it.
std::optional<std::uint64_t> guard_for(const Params& params, ProductKind kind);

std::uint64_t abs_diff(Freq a, Freq b);
bool channel_conflict(Freq a, Freq b, std::uint64_t channel_width);

// Products in their fixed order; a product that overflows or would be negative is left out.
FreqList pair_third_order_products(Freq a, Freq b);
FreqList pair_fifth_order_products(Freq a, Freq b);
FreqList triple_third_order_products(Freq a, Freq b, Freq c);

// Products of one kind that `f` forms with the chosen transmitters (only those involving f).
FreqSet candidate_products(ProductKind kind, Freq f, const FreqList& chosen);

struct ImdFreeTxs {
    FreqSet two_tx_fifth_order;
    FreqSet two_tx_third_order;
    FreqSet three_tx_third_order;
    FreqList txs;

    FreqSet& set(ProductKind kind);
    const FreqSet& set(ProductKind kind) const;
};

using Progress = std::function<void(Freq candidate, std::uint64_t index)>;

ImdFreeTxs imd_search(const FreqList& candidates, std::uint64_t channel_width,
                      const Params& params);
ImdFreeTxs imd_search_with_progress(const FreqList& candidates, std::uint64_t channel_width,
                                    const Params& params, const Progress& progress);
ImdFreeTxs imd_search_with_required(const FreqList& candidates, const FreqList& required,
                                    std::uint64_t channel_width, const Params& params);

// Exposure of one transmitter to the products of a result: per set, the sum of
// max(0, 100 + d * k) in the set's iteration order; then (fifth + three-tx) + two-tx third.
inline constexpr double kExposureSlope = -3.3333333333333335e-05;
double exposure_term(Freq t, Freq product);
double exposure_score(const ImdFreeTxs& result, Freq t);
// Score rounded half away from zero, saturated to the signed 64-bit range.
std::int64_t rank_key(double score);
// Transmitters stably sorted by rank key, least exposed first.
FreqList ranked_txs(const ImdFreeTxs& result);

enum ValidationCode : std::uint32_t {
    Valid = 0,
    ChannelOverlap = 1,
    TwoTxFifthOrderProduct = 2,
    ThreeTxThirdOrderProduct = 3,
    TwoTxThirdOrderProduct = 4,
};

struct Validation {
    std::uint32_t code = Valid;
    Freq tx = 0;
    Freq other = 0;
};

// Every product of the whole list against every transmitter of it; first conflict found.
Validation validate(const FreqList& txs, std::uint64_t channel_width, const Params& params);

// Planner.
inline constexpr Params lenient_params{3, 99000, 0, 0};
inline constexpr Params moderate_params{4, 89000, 99000, 0};
inline constexpr Params strictest_params{6, 89000, 49000, 99000};
inline constexpr std::uint64_t proximity_window = 125000;

struct ScoredTx {
    Freq frequency;
    std::uint64_t score;
};

struct SmartImdFreeTxs {
    ImdFreeTxs lenient;
    ImdFreeTxs moderate;
    ImdFreeTxs strictest;
    FreqList ranked_lenient;
    FreqList ranked_moderate;
    FreqList ranked_strictest;
    std::vector<ScoredTx> scored_lenient;
    std::vector<ScoredTx> scored_moderate;
    std::vector<ScoredTx> scored_strictest;
    // Products of every pair and triple of the lenient list, repeats kept, in enumeration order.
    FreqList two_tx_fifth_order_products;
    FreqList three_tx_third_order_products;
    FreqList two_tx_third_order_products;
};

// Number of entries of the three product lists within the proximity window of f (inclusive).
std::uint64_t proximity_count(const SmartImdFreeTxs& plan, Freq f);
SmartImdFreeTxs smart_calculate(const FreqList& candidates, std::uint64_t channel_width);

} // namespace imdref
