// Sorting of frequency arrays: by their digits, and by keys of their own.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace imd {

// Sorts v ascending; scratch is working space of any size. Product sets cluster in a band of a
// few hundred MHz, so sorting the offsets from the lowest value by 11-bit digits takes only a
// few passes over the array.
inline void sortFrequencies(FreqVec& v, Buffer<Freq>& scratch) {
    constexpr unsigned kBits = 11;
    constexpr std::size_t kRadix = std::size_t{1} << kBits;
    if (v.size() < 512) {
        std::sort(v.begin(), v.end());
        return;
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const Freq base = *lo;
    const Freq range = *hi - base;
    scratch.resize(v.size());
    Freq* from = v.data();
    Freq* to = scratch.data();
    std::size_t counts[kRadix];
    for (unsigned shift = 0; shift < 64 && (range >> shift) != 0; shift += kBits) {
        std::fill(std::begin(counts), std::end(counts), 0);
        for (std::size_t i = 0; i < v.size(); ++i) {
            ++counts[((from[i] - base) >> shift) & (kRadix - 1)];
        }
        std::size_t sum = 0;
        for (std::size_t& c : counts) {
            const std::size_t n = c;
            c = sum;
            sum += n;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            to[counts[((from[i] - base) >> shift) & (kRadix - 1)]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != v.data()) {
        std::copy(from, from + v.size(), v.data());
    }
}

// values ordered by ascending keys[i], equal keys in list order. Sorting
// positions with the position as the tie-break is stable without the scratch
// buffer of std::stable_sort, which would not come from the library's blocks.
template <class Key> FreqVec orderedByKey(const FreqVec& values, const Vec<Key>& keys) {
    Vec<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });
    FreqVec out;
    out.reserve(order.size());
    for (std::size_t i : order) {
        out.push_back(values[i]);
    }
    return out;
}

} // namespace imd
