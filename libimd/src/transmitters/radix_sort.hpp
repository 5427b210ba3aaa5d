// Sorting of frequency arrays by their digits, in linear time.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"

#include <algorithm>
#include <cstdint>

namespace imd {

// Sorts v ascending. Product sets cluster in a band of a few hundred MHz, so
// sorting the offsets from the lowest value by 11-bit digits takes only a few
// passes over the array.
inline void sortFrequencies(FreqVec& v) {
    constexpr unsigned kBits = 11;
    constexpr std::size_t kRadix = std::size_t{1} << kBits;
    if (v.size() < 512) {
        std::sort(v.begin(), v.end());
        return;
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const Freq base = *lo;
    const Freq range = *hi - base;
    FreqVec scratch(v.size());
    Vec<std::size_t> counts(kRadix);
    for (unsigned shift = 0; shift < 64 && (range >> shift) != 0; shift += kBits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (Freq f : v) {
            ++counts[((f - base) >> shift) & (kRadix - 1)];
        }
        std::size_t sum = 0;
        for (std::size_t& c : counts) {
            const std::size_t n = c;
            c = sum;
            sum += n;
        }
        for (Freq f : v) {
            scratch[counts[((f - base) >> shift) & (kRadix - 1)]++] = f;
        }
        v.swap(scratch);
    }
}

} // namespace imd
