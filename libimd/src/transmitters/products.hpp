// Product kinds, guards and the checked arithmetic of intermodulation products.
// SPDX-License-Identifier: MIT
#pragma once

#include "imd.h"
#include "memory.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace imd {

// Signed integer wide enough for sums and differences of two or three
// frequencies (|value| < 2^66), so that distance windows around them are exact.
__extension__ typedef __int128 Wide;

constexpr Freq kMaxFreq = std::numeric_limits<Freq>::max();

constexpr Wide wide(Freq f) noexcept {
    return static_cast<Wide>(f);
}

// [centre - guard, centre + guard] clipped to the frequency range.
inline void freqWindow(Freq centre, Freq guard, Freq& lo, Freq& hi) noexcept {
    lo = centre > guard ? centre - guard : 0;
    hi = centre < kMaxFreq - guard ? centre + guard : kMaxFreq;
}

// Whether some value of an ascending list lies within g of q.
inline bool anyWithin(const FreqVec& sorted, Freq q, Freq g) noexcept {
    Freq lo;
    Freq hi;
    freqWindow(q, g, lo, hi);
    auto it = std::lower_bound(sorted.begin(), sorted.end(), lo);
    return it != sorted.end() && *it <= hi;
}

// The frequencies of [l, h] as [lo, hi], or false when there are none.
inline bool clipToFreqs(Wide l, Wide h, Freq& lo, Freq& hi) noexcept {
    if (h < 0 || l > wide(kMaxFreq) || h < l) {
        return false;
    }
    lo = l < 0 ? 0 : static_cast<Freq>(l);
    hi = h > wide(kMaxFreq) ? kMaxFreq : static_cast<Freq>(h);
    return true;
}

// Guard order: the order in which kinds take guard_1, guard_2, guard_3.
enum class ProductKind { TwoTxFifthOrder, ThreeTxThirdOrder, TwoTxThirdOrder };

inline Freq absDiff(Freq a, Freq b) noexcept {
    return a > b ? a - b : b - a;
}

// The guard of one kind under params, or nothing when params leave it off.
// The enabled kinds are the set bits of kind + 1; kind 7 and above enable none.
constexpr std::optional<Freq> guardFor(const ImdParams& params, ProductKind kind) noexcept {
    if (params.kind > 6) {
        return std::nullopt;
    }
    const std::uint32_t bits = params.kind + 1;
    const Freq guards[3] = {params.guard_1, params.guard_2, params.guard_3};
    int next = 0;
    const std::uint32_t order[3] = {IMD_KIND_BIT_TWO_TX_FIFTH_ORDER,
                                    IMD_KIND_BIT_THREE_TX_THIRD_ORDER,
                                    IMD_KIND_BIT_TWO_TX_THIRD_ORDER};
    for (int i = 0; i < 3; ++i) {
        if ((bits & order[i]) == 0) {
            continue;
        }
        if (order[i] == (1u << static_cast<int>(kind))) {
            return guards[next];
        }
        ++next;
    }
    return std::nullopt;
}

// The enabled kinds with their guards, read once at the start of a computation.
struct KindGuards {
    std::optional<Freq> fifth;
    std::optional<Freq> threeTx;
    std::optional<Freq> third;

    explicit KindGuards(const ImdParams& params) noexcept
        : fifth(guardFor(params, ProductKind::TwoTxFifthOrder)),
          threeTx(guardFor(params, ProductKind::ThreeTxThirdOrder)),
          third(guardFor(params, ProductKind::TwoTxThirdOrder)) {}
};

// Checked steps: each returns false when the value cannot be formed.
inline bool times2(Freq a, Freq& out) noexcept {
    if (a > kMaxFreq / 2) {
        return false;
    }
    out = a * 2;
    return true;
}
inline bool times3(Freq a, Freq& out) noexcept {
    if (a > kMaxFreq / 3) {
        return false;
    }
    out = a * 3;
    return true;
}
inline bool plus(Freq a, Freq b, Freq& out) noexcept {
    if (a > kMaxFreq - b) {
        return false;
    }
    out = a + b;
    return true;
}

// 2a - b, when 2a fits and is at least b.
inline bool thirdOrder(Freq a, Freq b, Freq& out) noexcept {
    Freq a2;
    if (!times2(a, a2) || a2 < b) {
        return false;
    }
    out = a2 - b;
    return true;
}

// 3a - 2b, when 3a and 2b fit and 3a is at least 2b.
inline bool fifthOrder(Freq a, Freq b, Freq& out) noexcept {
    Freq a3;
    Freq b2;
    if (!times3(a, a3) || !times2(b, b2) || a3 < b2) {
        return false;
    }
    out = a3 - b2;
    return true;
}

// a + b - c, when a + b fits and is at least c.
inline bool sumMinus(Freq a, Freq b, Freq c, Freq& out) noexcept {
    Freq s;
    if (!plus(a, b, s) || s < c) {
        return false;
    }
    out = s - c;
    return true;
}

// The products of a pair (a, b): nothing when a == b, otherwise the products
// with a first, then with b first, each only when it can be formed.
template <class Product, class Sink>
inline void pairProducts(Freq a, Freq b, Product product, Sink&& sink) {
    if (a == b) {
        return;
    }
    Freq p;
    if (product(a, b, p)) {
        sink(p);
    }
    if (product(b, a, p)) {
        sink(p);
    }
}

template <class Sink> inline void pairThirdOrderProducts(Freq a, Freq b, Sink&& sink) {
    pairProducts(a, b, thirdOrder, sink);
}

template <class Sink> inline void pairFifthOrderProducts(Freq a, Freq b, Sink&& sink) {
    pairProducts(a, b, fifthOrder, sink);
}

// a + b - c, a + c - b, b + c - a; nothing when any two members are equal.
template <class Sink> inline void tripleThirdOrderProducts(Freq a, Freq b, Freq c, Sink&& sink) {
    if (a == b || a == c || b == c) {
        return;
    }
    Freq p;
    if (sumMinus(a, b, c, p)) {
        sink(p);
    }
    if (sumMinus(a, c, b, p)) {
        sink(p);
    }
    if (sumMinus(b, c, a, p)) {
        sink(p);
    }
}

} // namespace imd
