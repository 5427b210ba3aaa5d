// SPDX-License-Identifier: MIT
#include "levels.hpp"

#include <algorithm>
#include <imd.h>
#include <limits>
#include <memory>

namespace imdplan {
namespace {

// Upper bound for the checks below, which test each step before computing it because unsigned
// arithmetic would wrap without a sign.
constexpr Hz kMaxHz = std::numeric_limits<Hz>::max();
constexpr Hz kProximityWindow = 125000;

struct PlannerDeleter {
    void operator()(SmartImdFreeTxs* record) const { smart_imd_free_txs_free(record); }
};

// k * a - (k - 1) * b for k = 2 (third order) or 3 (fifth order), when it
// exists in unsigned 64-bit arithmetic.
void addPairProduct(std::vector<Hz>& out, Hz a, Hz b, Hz k) {
    // Dividing the limit keeps both multiplications in range; k is at least 2, so k - 1 is never
    // zero.
    if (a > kMaxHz / k || b > kMaxHz / (k - 1))
        return;
    // A negative product is dropped. With k = 3, a = 100 and b = 160 give 300 < 320, so nothing,
    // while the swapped call gives 480 - 200 = 280.
    if (k * a >= (k - 1) * b)
        out.push_back(k * a - (k - 1) * b);
}

void addTripleProduct(std::vector<Hz>& out, Hz a, Hz b, Hz c) {
    if (a <= kMaxHz - b && a + b >= c)
        out.push_back(a + b - c);
}

// Every product of every pair and triple of the list, repeats kept, as the
// planner counts them.
std::vector<Hz> allProducts(const std::vector<Hz>& list) {
    // Grows with the cube of the list: up to 4 products a pair and 3 a triple, so 100 distinct
    // frequencies give up to 504900.
    std::vector<Hz> products;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const Hz a = list[i];
            const Hz b = list[j];
            if (a == b)
                continue;
            addPairProduct(products, a, b, 3);
            addPairProduct(products, b, a, 3);
            addPairProduct(products, a, b, 2);
            addPairProduct(products, b, a, 2);
            for (std::size_t k = j + 1; k < n; ++k) {
                const Hz c = list[k];
                if (c == a || c == b)
                    continue;
                addTripleProduct(products, a, b, c);
                addTripleProduct(products, a, c, b);
                addTripleProduct(products, b, c, a);
            }
        }
    // nearby() searches by bisection and needs this order.
    std::sort(products.begin(), products.end());
    return products;
}

// Counts products in the window, both ends included, as the distance between two binary searches.
// The window is clamped at the ends of the range: f = 100000 gives 0 to 225000.
std::size_t nearby(Hz f, const std::vector<Hz>& sortedProducts) {
    const Hz lo = f >= kProximityWindow ? f - kProximityWindow : 0;
    const Hz hi = f <= kMaxHz - kProximityWindow ? f + kProximityWindow : kMaxHz;
    return static_cast<std::size_t>(
        std::upper_bound(sortedProducts.begin(), sortedProducts.end(), hi) -
        std::lower_bound(sortedProducts.begin(), sortedProducts.end(), lo));
}

} // namespace

std::vector<Level> plannerLevels(const std::vector<Hz>& candidates, Hz width) {
    // data() of an empty vector may be null, so an empty list passes this address with length 0.
    static const Hz none = 0;
    const std::unique_ptr<SmartImdFreeTxs, PlannerDeleter> record(smart_imd_free_txs_calculate(
        candidates.empty() ? &none : candidates.data(), candidates.size(), width));
    // The slices are read through raw pointers while `record` is held; their order must match
    // `names`.
    const TxSlice slices[] = {smart_imd_free_txs_ranked_strictest_txs(record.get()),
                              smart_imd_free_txs_ranked_moderate_txs(record.get()),
                              smart_imd_free_txs_ranked_lenient_txs(record.get())};
    const char* names[] = {"strictest", "moderate", "lenient"};

    std::vector<Hz> lenientSet;
    for (const TxSlice& s : slices)
        lenientSet.insert(lenientSet.end(), s.ptr, s.ptr + s.len);
    const std::vector<Hz> products = allProducts(lenientSet);

    std::vector<Level> levels;
    for (std::size_t i = 0; i < 3; ++i) {
        Level level{names[i], {}};
        for (const Hz* f = slices[i].ptr; f != slices[i].ptr + slices[i].len; ++f)
            level.ranked.emplace_back(*f, nearby(*f, products));
        // Pairs hold frequency, then count, so the default pair order would rank by frequency
        // first.
        std::sort(level.ranked.begin(), level.ranked.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        levels.push_back(std::move(level));
    }
    return levels;
}

} // namespace imdplan
