/*
 * Greedily picks transmitter frequencies whose intermodulation products stay clear of one another,
 * then ranks and checks such plans. Candidates are tried in list order, and an accepted one joins
 * the chosen list together with the products it creates, so each later candidate is judged against
 * everything kept so far and input order shapes the result. The tiered calculation runs that
 * search under three parameter sets and sorts each tier by how many products lie nearby. The
 * validator rebuilds the products from a bare frequency list, independently of the search.
 * Frequencies are unsigned 64-bit values, and a product whose arithmetic would overflow or go
 * negative is dropped.
 */
#include "imd_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace imdref {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Checked unsigned steps: nothing when the step overflows or would go below zero.
std::optional<std::uint64_t> times(std::uint64_t factor, std::uint64_t x) {
    // Dividing first tests for overflow without causing it; the zero check comes before it to
    // avoid dividing by zero.
    if (x != 0 && factor > kMax / x) {
        return std::nullopt;
    }
    return factor * x;
}

std::optional<std::uint64_t> plus(std::uint64_t x, std::uint64_t y) {
    if (x > kMax - y) {
        return std::nullopt;
    }
    return x + y;
}

// A missing operand means an earlier step overflowed, so the product is dropped even if the final
// difference would have fitted. A difference of exactly zero is kept: 2*5 - 10 adds 0.
void push_difference(FreqList& out, std::optional<std::uint64_t> minuend,
                     std::optional<std::uint64_t> subtrahend) {
    if (minuend && subtrahend && *minuend >= *subtrahend) {
        out.push_back(*minuend - *subtrahend);
    }
}

// Only meaningful for the two pair kinds: three_tx_third_order would fall through to the
// third-order pair formula, so candidate_products handles that kind before calling here.
FreqList pair_products(ProductKind kind, Freq a, Freq b) {
    return kind == ProductKind::two_tx_fifth_order ? pair_fifth_order_products(a, b)
                                                   : pair_third_order_products(a, b);
}

bool any_within(const FreqSet& set, Freq f, std::uint64_t guard) {
    for (Freq p : set) {
        // The comparison is inclusive, so a guard of 0 still rejects an exact hit.
        if (abs_diff(p, f) <= guard) {
            return true;
        }
    }
    return false;
}

// Acceptance test of one candidate: the new products per kind (in storage order) when f fits,
// nothing when it is rejected.
std::optional<std::vector<std::pair<ProductKind, FreqSet>>>
accept_candidate(const ImdFreeTxs& result, Freq f, std::uint64_t channel_width,
                 const Params& params) {
    // The spacing test runs first because it is cheap and independent of the enabled kinds. It
    // also rejects a repeated candidate, whose distance of 0 conflicts at any channel width.
    for (Freq t : result.txs) {
        if (channel_conflict(f, t, channel_width)) {
            return std::nullopt;
        }
    }
    std::vector<std::pair<ProductKind, FreqSet>> kept;
    for (ProductKind kind : kStorageOrder) {
        const std::optional<std::uint64_t> guard = guard_for(params, kind);
        // A disabled kind is neither tested nor stored, so its set in the result stays empty and
        // adds nothing to later scores.
        if (!guard) {
            continue;
        }
        // Interference is checked in both directions: here existing products against f, below the
        // products f would create against the transmitters already chosen. f itself is not in that
        // list yet.
        if (any_within(result.set(kind), f, *guard)) {
            return std::nullopt;
        }
        FreqSet fresh = candidate_products(kind, f, result.txs);
        for (Freq q : fresh) {
            for (Freq t : result.txs) {
                if (abs_diff(q, t) <= *guard) {
                    return std::nullopt;
                }
            }
        }
        kept.emplace_back(kind, std::move(fresh));
    }
    return kept;
}

// Must run after the products were computed from the old list, since they describe f combined with
// its predecessors. Merging may take elements out of the sets in fresh, so callers treat them as
// used up.
void add_transmitter(ImdFreeTxs& result, Freq f,
                     std::vector<std::pair<ProductKind, FreqSet>>& fresh) {
    result.txs.push_back(f);
    for (auto& [kind, products] : fresh) {
        result.set(kind).merge(products);
    }
}

void search_into(ImdFreeTxs& result, const FreqList& candidates, std::uint64_t channel_width,
                 const Params& params, const Progress* progress) {
    // The parameter record is read once, up front, as a copy.
    const Params p = params;
    for (std::uint64_t i = 0; i < candidates.size(); ++i) {
        const Freq f = candidates[i];
        // Progress is reported before the test, so rejected candidates are reported too, with
        // their position in the input list.
        if (progress != nullptr) {
            (*progress)(f, i);
        }
        auto fresh = accept_candidate(result, f, channel_width, p);
        if (fresh) {
            add_transmitter(result, f, *fresh);
        }
    }
}

double sum_terms(const FreqSet& set, Freq t) {
    double sum = 0.0;
    for (Freq p : set) {
        sum += exposure_term(t, p);
    }
    return sum;
}

// Fills scored as a side effect and leaves it sorted, fewest nearby products first. The plan's
// three product lists must be complete before this call because proximity_count reads them. Equal
// scores keep the iteration order of the level.
FreqList ranked_level(const FreqSet& level, const SmartImdFreeTxs& plan,
                      std::vector<ScoredTx>& scored) {
    for (Freq f : level) {
        scored.push_back({f, proximity_count(plan, f)});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredTx& x, const ScoredTx& y) { return x.score < y.score; });
    FreqList ranked;
    for (const ScoredTx& s : scored) {
        ranked.push_back(s.frequency);
    }
    return ranked;
}

bool contains(const FreqList& list, Freq f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

} // namespace

// Guards are dealt out in sequence to the enabled kinds, not tied to fixed kinds. The bits of kind
// + 1 say which are enabled. With kind 5 the mask is 6 (binary 110): fifth order is off,
// three_tx_third_order gets guard_1, two_tx_third_order gets guard_2, and guard_3 goes unused.
// With kind 0 only fifth order is on, using guard_1.
std::optional<std::uint64_t> guard_for(const Params& params, ProductKind kind) {
    // Kinds 0 to 6 give masks 1 to 7, every non-empty choice of three bits. Anything larger
    // disables all products, leaving only the channel spacing test.
    if (params.kind > 6) {
        return std::nullopt;
    }
    const std::uint32_t enabled = params.kind + 1;
    const std::uint64_t guards[3] = {params.guard_1, params.guard_2, params.guard_3};
    int dealt = 0;
    const ProductKind guard_order[3] = {ProductKind::two_tx_fifth_order,
                                        ProductKind::three_tx_third_order,
                                        ProductKind::two_tx_third_order};
    for (int bit = 0; bit < 3; ++bit) {
        if ((enabled & (1u << bit)) == 0) {
            continue;
        }
        if (guard_order[bit] == kind) {
            return guards[dealt];
        }
        // Advances only past enabled kinds; a skipped kind consumes no guard.
        ++dealt;
    }
    return std::nullopt;
}

// Subtracts the smaller from the larger because an unsigned difference would otherwise wrap to a
// huge value.
std::uint64_t abs_diff(Freq a, Freq b) {
    return a > b ? a - b : b - a;
}

// Half the width is rounded down and the limit is inclusive: at width 25 a distance of 12
// conflicts and 13 does not.
bool channel_conflict(Freq a, Freq b, std::uint64_t channel_width) {
    return abs_diff(a, b) <= (channel_width >> 1);
}

// Frequencies 100 and 103 give 2*100 - 103 = 97 and 2*103 - 100 = 106. Equal inputs give nothing,
// as the formula would only return the frequency itself.
FreqList pair_third_order_products(Freq a, Freq b) {
    FreqList out;
    if (a == b) {
        return out;
    }
    push_difference(out, times(2, a), b);
    push_difference(out, times(2, b), a);
    return out;
}

// Frequencies 100 and 103 give 300 - 206 = 94 and 309 - 200 = 109, further out than the
// third-order pair.
FreqList pair_fifth_order_products(Freq a, Freq b) {
    FreqList out;
    if (a == b) {
        return out;
    }
    push_difference(out, times(3, a), times(2, b));
    push_difference(out, times(3, b), times(2, a));
    return out;
}

// Frequencies 100, 103 and 107 give 96, 104 and 110. All three must differ: with two equal, the
// formula collapses into a pair product or one of the inputs.
FreqList triple_third_order_products(Freq a, Freq b, Freq c) {
    FreqList out;
    if (a == b || a == c || b == c) {
        return out;
    }
    push_difference(out, plus(a, b), c);
    push_difference(out, plus(a, c), b);
    push_difference(out, plus(b, c), a);
    return out;
}

// Yields only products that involve f, so adding transmitters one at a time builds up the full set
// without recomputing older combinations. The triple case needs at least two chosen transmitters
// and visits each unordered pair once.
FreqSet candidate_products(ProductKind kind, Freq f, const FreqList& chosen) {
    FreqSet out;
    if (kind == ProductKind::three_tx_third_order) {
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            for (std::size_t j = i + 1; j < chosen.size(); ++j) {
                for (Freq p : triple_third_order_products(f, chosen[i], chosen[j])) {
                    out.insert(p);
                }
            }
        }
        return out;
    }
    for (Freq t : chosen) {
        for (Freq p : pair_products(kind, f, t)) {
            out.insert(p);
        }
    }
    return out;
}

FreqSet& ImdFreeTxs::set(ProductKind kind) {
    switch (kind) {
    case ProductKind::two_tx_fifth_order:
        return two_tx_fifth_order;
    case ProductKind::two_tx_third_order:
        return two_tx_third_order;
    case ProductKind::three_tx_third_order:
        break;
    }
    return three_tx_third_order;
}

const FreqSet& ImdFreeTxs::set(ProductKind kind) const {
    // Reuses the switch above; that overload modifies nothing, and the reference is handed back as
    // const.
    return const_cast<ImdFreeTxs&>(*this).set(kind);
}

ImdFreeTxs imd_search(const FreqList& candidates, std::uint64_t channel_width,
                      const Params& params) {
    ImdFreeTxs result;
    search_into(result, candidates, channel_width, params, nullptr);
    return result;
}

ImdFreeTxs imd_search_with_progress(const FreqList& candidates, std::uint64_t channel_width,
                                    const Params& params, const Progress& progress) {
    ImdFreeTxs result;
    search_into(result, candidates, channel_width, params, &progress);
    return result;
}

ImdFreeTxs imd_search_with_required(const FreqList& candidates, const FreqList& required,
                                    std::uint64_t channel_width, const Params& params) {
    ImdFreeTxs result;
    // Required transmitters are taken unconditionally, with no spacing or guard test, even among
    // themselves. Their products are still recorded for the enabled kinds, so the following search
    // keeps candidates clear of them.
    for (Freq r : required) {
        std::vector<std::pair<ProductKind, FreqSet>> fresh;
        for (ProductKind kind : kStorageOrder) {
            if (guard_for(params, kind)) {
                fresh.emplace_back(kind, candidate_products(kind, r, result.txs));
            }
        }
        add_transmitter(result, r, fresh);
    }
    if (candidates.empty()) {
        return result;
    }
    search_into(result, candidates, channel_width, params, nullptr);
    return result;
}

// A product right on t contributes 100, changing linearly with distance, and negative results are
// cut to 0 so that no product can lower the total.
double exposure_term(Freq t, Freq product) {
    const double d = static_cast<double>(abs_diff(t, product));
    // Two separately rounded operations; the build turns off contraction into a fused one.
    const double scaled = d * kExposureSlope;
    const double term = 100.0 + scaled;
    return term < 0.0 ? 0.0 : term;
}

double exposure_score(const ImdFreeTxs& result, Freq t) {
    // Floating-point addition depends on grouping, so changing the order of these three sums can
    // alter the last bits of the score.
    return (sum_terms(result.two_tx_fifth_order, t) + sum_terms(result.three_tx_third_order, t)) +
           sum_terms(result.two_tx_third_order, t);
}

std::int64_t rank_key(double score) {
    const double rounded = std::round(score);
    // Must precede the range checks: comparisons with NaN are false, so it would otherwise reach
    // the integer cast, which is undefined for it.
    if (std::isnan(rounded)) {
        return 0;
    }
    // As a double this literal rounds up to 2^63, one past the largest int64 value, so everything
    // from there on is clamped before the cast could overflow.
    if (rounded >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

FreqList ranked_txs(const ImdFreeTxs& result) {
    std::vector<std::pair<Freq, double>> working;
    for (Freq t : result.txs) {
        working.emplace_back(t, exposure_score(result, t));
    }
    // Comparing whole-number keys makes 9.8 and 10.2 tie at 10, and the stable sort then leaves
    // them in selection order. Lowest exposure comes first.
    std::stable_sort(working.begin(), working.end(), [](const auto& x, const auto& y) {
        return rank_key(x.second) < rank_key(y.second);
    });
    FreqList out;
    for (const auto& w : working) {
        out.push_back(w.first);
    }
    return out;
}

// Returns the first failure found, with overlap tested before any product. An overlap reports the
// two transmitters; a product hit reports the transmitter and then the product.
Validation validate(const FreqList& txs, std::uint64_t channel_width, const Params& params) {
    const std::size_t n = txs.size();
    const std::uint64_t h = channel_width >> 1;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (abs_diff(txs[i], txs[j]) <= h) {
                return {ChannelOverlap, txs[i], txs[j]};
            }
        }
    }

    const auto fifth_guard = guard_for(params, ProductKind::two_tx_fifth_order);
    const auto third_guard = guard_for(params, ProductKind::two_tx_third_order);
    const auto three_guard = guard_for(params, ProductKind::three_tx_third_order);
    FreqSet fifth;
    FreqSet third;
    FreqSet three;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (fifth_guard) {
                for (Freq p : pair_fifth_order_products(txs[i], txs[j])) {
                    fifth.insert(p);
                }
            }
            if (third_guard) {
                for (Freq p : pair_third_order_products(txs[i], txs[j])) {
                    third.insert(p);
                }
            }
        }
    }
    if (three_guard) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                for (std::size_t k = j + 1; k < n; ++k) {
                    for (Freq p : triple_third_order_products(txs[i], txs[j], txs[k])) {
                        three.insert(p);
                    }
                }
            }
        }
    }

    // Fixes which failure is reported when several kinds fail. The members refer to the locals
    // above, so the table must not outlive them.
    const struct {
        const std::optional<std::uint64_t>& guard;
        const FreqSet& set;
        std::uint32_t code;
    } tests[3] = {{fifth_guard, fifth, TwoTxFifthOrderProduct},
                  {third_guard, third, TwoTxThirdOrderProduct},
                  {three_guard, three, ThreeTxThirdOrderProduct}};
    for (const auto& test : tests) {
        if (!test.guard) {
            continue;
        }
        for (Freq p : test.set) {
            // Every transmitter is compared, including those that generated the product.
            for (Freq t : txs) {
                if (abs_diff(t, p) <= *test.guard) {
                    return {test.code, t, p};
                }
            }
        }
    }
    return {};
}

// Works on lists rather than sets, so a frequency produced by two different combinations counts
// twice. Products that f itself helped create count as well.
std::uint64_t proximity_count(const SmartImdFreeTxs& plan, Freq f) {
    std::uint64_t count = 0;
    for (const FreqList* list :
         {&plan.two_tx_fifth_order_products, &plan.three_tx_third_order_products,
          &plan.two_tx_third_order_products}) {
        for (Freq p : *list) {
            if (abs_diff(p, f) <= proximity_window) {
                ++count;
            }
        }
    }
    return count;
}

SmartImdFreeTxs smart_calculate(const FreqList& candidates, std::uint64_t channel_width) {
    SmartImdFreeTxs plan;
    plan.lenient = imd_search(candidates, channel_width, lenient_params);
    // Both stricter searches start from the lenient selection, not from each other, so a strictest
    // pick need not appear among the moderate ones.
    plan.moderate = imd_search(plan.lenient.txs, channel_width, moderate_params);
    plan.strictest = imd_search(plan.lenient.txs, channel_width, strictest_params);

    // Splits the lenient selection into disjoint levels, each frequency going to the strictest one
    // that kept it. If lenient holds 1, 2, 3, moderate 1, 2 and strictest 1, the levels become
    // {3}, {2} and {1}.
    FreqSet strictest_set(plan.strictest.txs.begin(), plan.strictest.txs.end());
    FreqSet moderate_set;
    for (Freq f : plan.moderate.txs) {
        if (strictest_set.count(f) == 0) {
            moderate_set.insert(f);
        }
    }
    FreqSet lenient_set;
    for (Freq f : plan.lenient.txs) {
        if (!contains(plan.moderate.txs, f) && !contains(plan.strictest.txs, f)) {
            lenient_set.insert(f);
        }
    }

    // Products are rebuilt from the whole lenient selection for all three kinds, whatever its
    // parameters enable, and repeats are kept for proximity_count.
    const FreqList& t = plan.lenient.txs;
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (Freq p : pair_fifth_order_products(t[i], t[j])) {
                plan.two_tx_fifth_order_products.push_back(p);
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (std::size_t k = j + 1; k < n; ++k) {
                for (Freq p : triple_third_order_products(t[i], t[j], t[k])) {
                    plan.three_tx_third_order_products.push_back(p);
                }
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (Freq p : pair_third_order_products(t[i], t[j])) {
                plan.two_tx_third_order_products.push_back(p);
            }
        }
    }

    // All levels are scored against the same lenient products, so scores are comparable across
    // levels.
    plan.ranked_lenient = ranked_level(lenient_set, plan, plan.scored_lenient);
    plan.ranked_moderate = ranked_level(moderate_set, plan, plan.scored_moderate);
    plan.ranked_strictest = ranked_level(strictest_set, plan, plan.scored_strictest);
    return plan;
}

} // namespace imdref
