// SPDX-License-Identifier: MIT
#include "conflicts.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace imdplan {
namespace {

// Reports which transmitters are hit by intermodulation products or sit too close together, and
// which transmitters form each product. firstConflict takes one result from validate, while
// allConflicts compares the pairs itself and then walks the product listings. Both hand product
// hits to withFormation, which asks earliestFormation for the positions and turns them back into
// frequencies. Every search solves the product formula for its last term and looks that value up
// in Positions. Nothing is kept between calls.
constexpr Hz kMaxHz = std::numeric_limits<Hz>::max();

// Hz is unsigned, so subtracting the larger from the smaller would wrap to a huge value.
Hz distance(Hz a, Hz b) {
    return a > b ? a - b : b - a;
}

// Where each value stands in the list, sorted by value for lookups.
class Positions {
public:
    explicit Positions(const std::vector<Hz>& list) {
        m_byValue.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            m_byValue.emplace_back(list[i], i);
        // Pairs sort by value and then by position, so duplicates of a frequency stand together in
        // list order, and a search for {value, 0} lands on the first of them.
        std::sort(m_byValue.begin(), m_byValue.end());
    }
    template <class F> void forEach(Hz value, F&& f) const {
        auto it = std::lower_bound(m_byValue.begin(), m_byValue.end(),
                                   std::pair<Hz, std::size_t>{value, 0});
        for (; it != m_byValue.end() && it->first == value; ++it)
            f(it->second);
    }

private:
    std::vector<std::pair<Hz, std::size_t>> m_byValue;
};

// Keeps the formation that is complete earliest: smallest last position,
// then smallest positions in order.
void consider(std::optional<std::vector<std::size_t>>& best, std::vector<std::size_t> positions) {
    // Sorting positions downwards makes the vector comparison look at the last position first. {0,
    // 3} becomes {3, 0} and {2, 1} stays {2, 1}, so {2, 1} wins because it is complete at position
    // 2. On a tie the earlier find stays.
    auto key = [](const std::vector<std::size_t>& p) {
        std::vector<std::size_t> k = p;
        std::sort(k.begin(), k.end(), std::greater<>());
        return k;
    };
    if (!best || key(positions) < key(*best))
        best = std::move(positions);
}

Conflict withFormation(const std::vector<Hz>& list, const ImdValidation& v) {
    Conflict conflict{v.code, v.tx, v.other, {}};
    // Only product codes have a formation. An overlap or a valid result keeps formedBy empty, and
    // kindOfCode must not see those codes because its default would turn them into a third-order
    // pair.
    if (v.code >= IMD_TWO_TX_FIFTH_ORDER_PRODUCT && v.code <= IMD_TWO_TX_THIRD_ORDER_PRODUCT) {
        if (const auto formation = earliestFormation(list, kindOfCode(v.code), v.other))
            for (std::size_t position : *formation)
                conflict.formedBy.push_back(list[position]);
    }
    return conflict;
}

} // namespace

ProductKind kindOfCode(std::uint32_t code) {
    switch (code) {
    case IMD_TWO_TX_FIFTH_ORDER_PRODUCT:
        return ProductKind::TwoTxFifthOrder;
    case IMD_THREE_TX_THIRD_ORDER_PRODUCT:
        return ProductKind::ThreeTxThirdOrder;
    default:
        return ProductKind::TwoTxThirdOrder;
    }
}

std::uint32_t codeOfKind(ProductKind kind) {
    switch (kind) {
    case ProductKind::TwoTxFifthOrder:
        return IMD_TWO_TX_FIFTH_ORDER_PRODUCT;
    case ProductKind::ThreeTxThirdOrder:
        return IMD_THREE_TX_THIRD_ORDER_PRODUCT;
    case ProductKind::TwoTxThirdOrder:
        return IMD_TWO_TX_THIRD_ORDER_PRODUCT;
    }
    return IMD_VALID;
}

std::optional<std::vector<std::size_t>> earliestFormation(const std::vector<Hz>& list,
                                                          ProductKind kind, Hz product) {
    const Positions positions(list);
    std::optional<std::vector<std::size_t>> best;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Hz a = list[i];
        switch (kind) {
        case ProductKind::TwoTxThirdOrder: // 2a - b = product
            // The division tests for overflow before 2 * a is computed, and the second test keeps
            // 2 * a - product from wrapping below zero.
            if (a > kMaxHz / 2 || 2 * a < product)
                break;
            positions.forEach(2 * a - product, [&](std::size_t j) {
                if (list[j] != a)
                    consider(best, {i, j});
            });
            break;
        case ProductKind::TwoTxFifthOrder: // 3a - 2b = product
            // An odd difference has no whole b. For product 100, a = 101 leaves 203 and is
            // skipped, while a = 102 leaves 206, so b = 103.
            if (a > kMaxHz / 3 || 3 * a < product || (3 * a - product) % 2 != 0)
                break;
            positions.forEach((3 * a - product) / 2, [&](std::size_t j) {
                if (list[j] != a)
                    consider(best, {i, j});
            });
            break;
        case ProductKind::ThreeTxThirdOrder: // a + b - c = product
            // a + b is symmetric, so starting after i visits each pair once.
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const Hz b = list[j];
                if (a == b || a > kMaxHz - b || a + b < product)
                    continue;
                const Hz c = a + b - product;
                // If c equals a or b, the sum collapses to the other transmitter itself, which is
                // not a product.
                if (c == a || c == b)
                    continue;
                positions.forEach(c, [&](std::size_t k) { consider(best, {i, j, k}); });
            }
            break;
        }
    }
    return best;
}

Conflict firstConflict(const std::vector<Hz>& list, const Rules& rules) {
    return withFormation(list, validate(list, rules));
}

std::vector<Conflict> allConflicts(const std::vector<Hz>& list, const Rules& rules) {
    std::vector<Conflict> conflicts;
    // Halving drops the remainder: a width of 25 gives a radius of 12, and a distance of exactly
    // 12 still counts as an overlap.
    const Hz radius = rules.width >> 1;
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (distance(list[i], list[j]) <= radius)
                conflicts.push_back({IMD_CHANNEL_OVERLAP, list[i], list[j], {}});

    // The record is built once and must outlive the loops below, which read each listing through
    // it.
    const Record record = recordOf(list, rules);
    for (ProductKind kind : kReportOrder) {
        if (!rules.isEnabled(kind))
            continue;
        const Hz guard = rules.guardOf(kind);
        const std::uint32_t code = codeOfKind(kind);
        for (Hz product : productListing(record.get(), kind))
            for (Hz tx : list)
                if (distance(tx, product) <= guard)
                    conflicts.push_back(withFormation(list, ImdValidation{code, tx, product}));
    }
    return conflicts;
}

} // namespace imdplan
