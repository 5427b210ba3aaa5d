// A plain model of what makes a transmitter list free of intermodulation,
// written from the product definitions alone and sharing nothing with imdplan
// or libimd: every pair more than half the channel width apart, and no
// product of any pair or triple within its kind's guard of any transmitter.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plain_model {

__extension__ using Wide = __int128; // exact for every sum and multiple of 64-bit values

struct Rules {
    std::uint64_t width = 0;
    bool twoTxFifth = false;   // 3a - 2b
    bool threeTxThird = false; // a + b - c
    bool twoTxThird = false;   // 2a - b
    std::uint64_t guardTwoTxFifth = 0;
    std::uint64_t guardThreeTxThird = 0;
    std::uint64_t guardTwoTxThird = 0;
};

inline constexpr Wide kLargest = static_cast<Wide>(UINT64_MAX);

// A product exists when every doubled or tripled term and every sum fits in
// 64 bits and the result is not negative.
inline std::optional<Wide> pairProduct(Wide a, Wide b, Wide k) {
    if (k * a > kLargest || (k - 1) * b > kLargest)
        return std::nullopt;
    const Wide p = k * a - (k - 1) * b;
    return p < 0 ? std::nullopt : std::optional<Wide>(p);
}

inline std::optional<Wide> tripleProduct(Wide a, Wide b, Wide c) {
    if (a + b > kLargest)
        return std::nullopt;
    const Wide p = a + b - c;
    return p < 0 ? std::nullopt : std::optional<Wide>(p);
}

inline Wide distance(Wide a, Wide b) {
    return a > b ? a - b : b - a;
}

// A description of the first conflict found, or nothing when the list is clean.
inline std::optional<std::string> conflict(const std::vector<std::uint64_t>& txs, const Rules& r) {
    const std::size_t n = txs.size();
    auto hits = [&](std::optional<Wide> product, std::uint64_t guard) {
        if (!product)
            return false;
        for (std::uint64_t t : txs)
            if (distance(*product, t) <= guard)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const Wide a = txs[i];
            const Wide b = txs[j];
            if (distance(a, b) <= static_cast<Wide>(r.width / 2))
                return "overlap " + std::to_string(txs[i]) + " " + std::to_string(txs[j]);
            if (r.twoTxFifth && hits(pairProduct(a, b, 3), r.guardTwoTxFifth))
                return "2tx5 of " + std::to_string(txs[i]) + " " + std::to_string(txs[j]);
            if (r.twoTxThird && hits(pairProduct(a, b, 2), r.guardTwoTxThird))
                return "2tx3 of " + std::to_string(txs[i]) + " " + std::to_string(txs[j]);
            if (!r.threeTxThird)
                continue;
            for (std::size_t k = 0; k < n; ++k)
                if (k != i && k != j && hits(tripleProduct(a, b, txs[k]), r.guardThreeTxThird))
                    return "3tx3 of " + std::to_string(txs[i]) + " + " + std::to_string(txs[j]) +
                           " - " + std::to_string(txs[k]);
        }
    return std::nullopt;
}

} // namespace plain_model
