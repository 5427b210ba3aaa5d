// SPDX-License-Identifier: MIT
#include "rules.hpp"

#include <algorithm>

namespace imdplan {
namespace {

// Bridges the plan's rules and libimd's C interface, and scores how close transmitters lie to
// intermodulation products. Rules are packed into ImdParams, lists go in as pointer and length,
// and what comes back is copied into vectors so that callers hold plain C++ values. Arrays that
// libimd hands over are freed right after the copy, while a record stays with its Record owner.
// The scoring builds on the same listings: products are fetched per kind, merged, sorted and then
// walked per transmitter.
constexpr Hz kExposureReach = 3000000; // beyond this a product adds nothing

// The library takes a null list as "no list"; an empty one needs a pointer.
const Hz* listPointer(const std::vector<Hz>& list) {
    // Gives an empty list an address to pass; the callers send length 0 with it.
    static const Hz none = 0;
    return list.empty() ? &none : list.data();
}

std::vector<Hz> takeArray(TxSlice slice) {
    // The copy must come before the free, which needs the pointer and length exactly as they were
    // received.
    std::vector<Hz> values(slice.ptr, slice.ptr + slice.len);
    products_free(slice.ptr, slice.len);
    return values;
}

} // namespace

namespace {

struct KindNames {
    const char* shortName;
    const char* longName;
    const char* jsonName;
};

// By ProductKind.
constexpr KindNames kKindNames[] = {
    {"2tx5", "two-transmitter fifth-order", "two_tx_fifth_order"},
    {"3tx3", "three-transmitter third-order", "three_tx_third_order"},
    {"2tx3", "two-transmitter third-order", "two_tx_third_order"},
};

const KindNames& namesOf(ProductKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

} // namespace

std::string shortName(ProductKind kind) {
    return namesOf(kind).shortName;
}

std::string longName(ProductKind kind) {
    return namesOf(kind).longName;
}

std::string jsonName(ProductKind kind) {
    return namesOf(kind).jsonName;
}

ImdParams Rules::params() const {
    // kind + 1 is the set of enabled kinds; the guards go to them in order.
    std::uint32_t bits = 0;
    ImdParams params{0, 0, 0, 0};
    Hz* guards[] = {&params.guard_1, &params.guard_2, &params.guard_3};
    std::size_t next = 0;
    // With 2tx5 and 2tx3 enabled, bits is 1 + 4 = 5 and kind 4; guard_1 takes 89000, guard_2 takes
    // 99000 and guard_3 stays 0.
    for (ProductKind kind : kGuardOrder) {
        if (!isEnabled(kind))
            continue;
        bits |= 1u << static_cast<unsigned>(kind);
        *guards[next++] = guardOf(kind);
    }
    // Without any kind, bits - 1 would wrap to the largest 32-bit value, so that case has its own
    // number, 7.
    params.kind = bits == 0 ? 7u : bits - 1;
    return params;
}

std::vector<Hz> transmitters(const ImdFreeTxs* record) {
    // This view is copied but not freed, unlike the product and ranking arrays.
    const TxSlice view = imd_free_txs_txs(record);
    return {view.ptr, view.ptr + view.len};
}

Record recordOf(const std::vector<Hz>& list, const Rules& rules) {
    static const Hz noCandidate = 0;
    // The list goes in as required transmitters beside an empty candidate list.
    return Record(imd_free_txs_calculate_with_required_txs(
        &noCandidate, 0, listPointer(list), list.size(), rules.width, rules.params()));
}

std::vector<Hz> productListing(const ImdFreeTxs* record, ProductKind kind) {
    std::vector<Hz> products;
    switch (kind) {
    case ProductKind::TwoTxFifthOrder:
        products = takeArray(imd_free_txs_two_tx_fifth_order_products(record));
        break;
    case ProductKind::ThreeTxThirdOrder:
        products = takeArray(imd_free_txs_three_tx_third_order_products(record));
        break;
    case ProductKind::TwoTxThirdOrder:
        products = takeArray(imd_free_txs_two_tx_third_order_products(record));
        break;
    }
    std::sort(products.begin(), products.end());
    return products;
}

std::vector<Hz> rankedTransmitters(const ImdFreeTxs* record) {
    const TxSlice ranked = imd_free_txs_ranked_txs(record);
    std::vector<Hz> values(ranked.ptr, ranked.ptr + ranked.len);
    ranked_txs_free(ranked.ptr, ranked.len);
    return values;
}

double exposureOf(Hz tx, const std::vector<Hz>& sortedProducts) {
    // Hz is unsigned, so a transmitter below 3 MHz starts at 0 instead of wrapping. The loop then
    // runs up to 6 MHz, and the test for positive terms drops what lies too far above.
    const Hz lo = tx >= kExposureReach ? tx - kExposureReach : 0;
    double score = 0.0;
    for (auto it = std::lower_bound(sortedProducts.begin(), sortedProducts.end(), lo);
         it != sortedProducts.end() && *it - lo <= 2 * kExposureReach; ++it) {
        const Hz distance = *it > tx ? *it - tx : tx - *it;
        // A product on the transmitter adds 100, one 1.5 MHz away 50, one 3 MHz away 0.
        const double term = 100.0 - static_cast<double>(distance) / 30000.0;
        if (term > 0.0)
            score += term;
    }
    return score;
}

double totalExposure(const std::vector<Hz>& list, const ImdFreeTxs* record) {
    std::vector<Hz> products;
    for (ProductKind kind : kGuardOrder) {
        const std::vector<Hz> some = productListing(record, kind);
        products.insert(products.end(), some.begin(), some.end());
    }
    std::sort(products.begin(), products.end());
    // Floating-point sums depend on their order, so a sorted copy gives the same total however the
    // list was arranged.
    std::vector<Hz> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    double total = 0.0;
    for (Hz tx : sorted)
        total += exposureOf(tx, products);
    return total;
}

ImdValidation validate(const std::vector<Hz>& list, const Rules& rules) {
    return validate_imd_free_txs(listPointer(list), list.size(), rules.width, rules.params());
}

} // namespace imdplan
