// A set of product frequencies that answers "is any product within the guard
// of f?" in constant time while it grows.
// SPDX-License-Identifier: MIT
#pragma once

#include "freq_set.hpp"
#include "memory.hpp"
#include "radix_sort.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace imd {

// Products are filed in buckets of guard + 1 Hz; each bucket keeps only its
// lowest and highest product. The bucket of f holds only products within the
// guard of f, so a query reads three buckets: the one of f, the highest of the
// bucket below and the lowest of the bucket above. When the band that queries
// can reach spans few buckets they are a plain array, otherwise a hash table.
// Repeated products are dropped as they are formed; the distinct ones become
// the sorted set at the end. Started again, the grid keeps its storage.
class ProductGrid {
public:
    // Only products in [lo, hi] can be near a frequency that will be asked
    // about (none when lo > hi); the others are kept for the final set but not
    // filed in buckets. Up to maxArrayBuckets buckets are kept as a plain array.
    void start(Freq guard, Freq lo, Freq hi, std::uint64_t maxArrayBuckets) {
        m_width = guard == UINT64_MAX ? 0 : guard + 1;
        m_guard = guard;
        m_lo = lo;
        m_hi = hi;
        m_filed = false;
        m_distinct.clear();
        m_array.clear();
        m_used = 0;
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        if (lo <= hi && bucketOf(hi) < maxArrayBuckets) {
            m_array.assign(bucketOf(hi) + 1, Range{});
        }
    }

    void add(Freq p) {
        if (!m_distinct.insert(p) || p < m_lo || p > m_hi) {
            return;
        }
        m_filed = true;
        const std::uint64_t b = bucketOf(p);
        Range& range = m_array.empty() ? findOrInsert(b).range : m_array[b];
        range.min = std::min(range.min, p);
        range.max = std::max(range.max, p);
    }

    // f must lie in the range given to start.
    bool anyNear(Freq f) const noexcept {
        if (!m_filed) {
            return false;
        }
        if (m_width == 0) {
            return true; // a guard of 2^64 - 1 reaches every frequency
        }
        const std::uint64_t b = bucketOf(f);
        if (find(b) != nullptr) {
            return true;
        }
        if (b > 0) {
            const Range* below = find(b - 1);
            if (below != nullptr && f - below->max <= m_guard) {
                return true;
            }
        }
        if (b < UINT64_MAX) {
            const Range* above = find(b + 1);
            if (above != nullptr && above->min - f <= m_guard) {
                return true;
            }
        }
        return false;
    }

    // The distinct products, ascending. scratch serves the sort.
    FreqVec takeSorted(Buffer<Freq>& scratch) const {
        FreqVec out;
        out.reserve(m_distinct.size());
        m_distinct.appendTo(out);
        sortFrequencies(out, scratch);
        return out;
    }

private:
    struct Range {
        Freq min = UINT64_MAX; // min > max: no product
        Freq max = 0;
    };
    struct Slot {
        std::uint64_t bucket = 0;
        Range range; // empty: a free slot
    };

    std::uint64_t bucketOf(Freq f) const noexcept {
        return m_width == 0 ? 0 : (f - m_lo) / m_width;
    }

    std::size_t hash(std::uint64_t b) const noexcept {
        // Multiplicative hashing, taking the well-mixed high bits: products on
        // a regular grid (every 25 kHz, every MHz) have bucket numbers with
        // equal low bits, which must not pile onto the same slots.
        return static_cast<std::size_t>((b * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    static bool isFree(const Slot& s) noexcept { return s.range.min > s.range.max; }

    const Range* find(std::uint64_t b) const noexcept {
        if (!m_array.empty()) {
            if (b >= m_array.size()) {
                return nullptr;
            }
            const Range& r = m_array[b];
            return r.min <= r.max ? &r : nullptr;
        }
        if (m_used == 0) {
            return nullptr;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(b);; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (isFree(s)) {
                return nullptr;
            }
            if (s.bucket == b) {
                return &s.range;
            }
        }
    }

    Slot& findOrInsert(std::uint64_t b) {
        if ((m_used + 1) * 2 > m_slots.size()) {
            grow();
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(b);; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (isFree(s)) {
                // Filled by the caller at once, which makes the slot used.
                s.bucket = b;
                ++m_used;
                return s;
            }
            if (s.bucket == b) {
                return s;
            }
        }
    }

    void grow() {
        Vec<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(m_slots.size()));
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (isFree(s)) {
                continue;
            }
            std::size_t i = hash(s.bucket);
            while (!isFree(m_slots[i])) {
                i = (i + 1) & mask;
            }
            m_slots[i] = s;
        }
    }

    std::uint64_t m_width = 0; // 0: one bucket for everything
    Freq m_guard = 0;
    Freq m_lo = 0;
    Freq m_hi = UINT64_MAX;
    bool m_filed = false;
    FreqSet m_distinct;
    Vec<Range> m_array; // bucket b at index b, when the band is narrow enough
    Vec<Slot> m_slots;  // hash table otherwise
    std::size_t m_used = 0;
    unsigned m_shift = 64; // 64 - log2 of the table size
};

} // namespace imd
