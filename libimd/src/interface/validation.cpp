// SPDX-License-Identifier: MIT
#include "validation.hpp"

#include "products.hpp"

#include <algorithm>
#include <optional>

namespace imd {
namespace {

ImdValidation conflict(std::uint32_t code, Freq tx, Freq other)
{
    return ImdValidation{code, tx, other};
}

// The first pair (i, j), i < j in list order, closer than the radius. Any such
// pair makes two neighbours of the sorted list that close, so the quadratic
// walk runs only when there is one to find.
std::optional<ImdValidation> channelOverlap(FreqSpan txs, Freq radius)
{
    FreqVec sorted(txs.begin(), txs.end());
    std::sort(sorted.begin(), sorted.end());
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

// First product of products (any order) within guard of a transmitter of
// sortedTxs; reported with the first such transmitter in list order.
std::optional<ImdValidation> productHit(std::uint32_t code, const FreqVec &products, Freq guard,
                                        const FreqVec &sortedTxs, FreqSpan txs)
{
    for (Freq p : products) {
        const Freq lo = p > guard ? p - guard : 0;
        auto it = std::lower_bound(sortedTxs.begin(), sortedTxs.end(), lo);
        if (it == sortedTxs.end() || absDiff(*it, p) > guard) {
            continue;
        }
        for (Freq t : txs) {
            if (absDiff(t, p) <= guard) {
                return conflict(code, t, p);
            }
        }
    }
    return std::nullopt;
}

// Distinct values of a batch of products.
void makeSet(FreqVec &v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace

ImdValidation validateTxs(FreqSpan txs, Freq channelWidth, const ImdParams &params)
{
    if (auto overlap = channelOverlap(txs, channelWidth >> 1)) {
        return *overlap;
    }
    const KindGuards guards(params);
    const std::uint64_t n = txs.size;
    const Freq *t = txs.data;

    FreqVec fifth;
    FreqVec third;
    FreqVec threeTx;
    auto toFifth = [&fifth](Freq p) { fifth.push_back(p); };
    auto toThird = [&third](Freq p) { third.push_back(p); };
    auto toThreeTx = [&threeTx](Freq p) { threeTx.push_back(p); };
    for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t j = i + 1; j < n; ++j) {
            if (guards.fifth) {
                pairFifthOrderProducts(t[i], t[j], toFifth);
            }
            if (guards.third) {
                pairThirdOrderProducts(t[i], t[j], toThird);
            }
        }
    }
    if (guards.threeTx) {
        for (std::uint64_t i = 0; i < n; ++i) {
            for (std::uint64_t j = i + 1; j < n; ++j) {
                for (std::uint64_t k = j + 1; k < n; ++k) {
                    tripleThirdOrderProducts(t[i], t[j], t[k], toThreeTx);
                }
            }
        }
    }
    makeSet(fifth);
    makeSet(third);
    makeSet(threeTx);

    FreqVec sortedTxs(txs.begin(), txs.end());
    std::sort(sortedTxs.begin(), sortedTxs.end());
    if (guards.fifth) {
        if (auto hit = productHit(IMD_TWO_TX_FIFTH_ORDER_PRODUCT, fifth, *guards.fifth, sortedTxs, txs)) {
            return *hit;
        }
    }
    if (guards.third) {
        if (auto hit = productHit(IMD_TWO_TX_THIRD_ORDER_PRODUCT, third, *guards.third, sortedTxs, txs)) {
            return *hit;
        }
    }
    if (guards.threeTx) {
        if (auto hit = productHit(IMD_THREE_TX_THIRD_ORDER_PRODUCT, threeTx, *guards.threeTx, sortedTxs, txs)) {
            return *hit;
        }
    }
    return conflict(IMD_VALID, 0, 0);
}

} // namespace imd
