// A set of product frequencies that answers "is any product within the guard
// of f?" in constant time while it grows.
// SPDX-License-Identifier: MIT
#pragma once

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
// Every product is also kept in a plain list that becomes the sorted,
// duplicate-free set at the end.
class ProductGrid {
public:
    explicit ProductGrid(Freq guard) noexcept
        : m_width(guard == UINT64_MAX ? 0 : guard + 1), m_guard(guard) {}

    // Only products in [lo, hi] can be near a frequency that will be asked
    // about; the others are kept for the final set but not filed in buckets.
    // Up to maxArrayBuckets buckets are kept as a plain array.
    void limitTo(Freq lo, Freq hi, std::uint64_t maxArrayBuckets) {
        m_lo = lo;
        m_hi = hi;
        const std::uint64_t buckets = bucketOf(hi) + 1;
        if (buckets <= maxArrayBuckets) {
            m_array.resize(buckets);
        }
    }

    void add(Freq p) {
        m_all.push_back(p);
        if (p < m_lo || p > m_hi) {
            return;
        }
        m_filed = true;
        const std::uint64_t b = bucketOf(p);
        Slot& slot = m_array.empty() ? findOrInsert(b) : m_array[b];
        slot.min = std::min(slot.min, p);
        slot.max = std::max(slot.max, p);
    }

    // f must lie in the range given to limitTo.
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
            const Slot* below = find(b - 1);
            if (below != nullptr && f - below->max <= m_guard) {
                return true;
            }
        }
        if (b < UINT64_MAX) {
            const Slot* above = find(b + 1);
            if (above != nullptr && above->min - f <= m_guard) {
                return true;
            }
        }
        return false;
    }

    // The distinct products, ascending.
    FreqVec takeSorted() {
        sortFrequencies(m_all);
        m_all.erase(std::unique(m_all.begin(), m_all.end()), m_all.end());
        m_all.shrink_to_fit();
        return std::move(m_all);
    }

private:
    struct Slot {
        std::uint64_t bucket = 0;
        Freq min = UINT64_MAX; // min > max: no product
        Freq max = 0;
        bool used = false;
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

    const Slot* find(std::uint64_t b) const noexcept {
        if (!m_array.empty()) {
            if (b >= m_array.size()) {
                return nullptr;
            }
            const Slot& s = m_array[b];
            return s.min <= s.max ? &s : nullptr;
        }
        if (m_slots.empty()) {
            return nullptr;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(b);; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (!s.used) {
                return nullptr;
            }
            if (s.bucket == b) {
                return &s;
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
            if (!s.used) {
                s.used = true;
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
            if (!s.used) {
                continue;
            }
            std::size_t i = hash(s.bucket);
            while (m_slots[i].used) {
                i = (i + 1) & mask;
            }
            m_slots[i] = s;
        }
    }

    std::uint64_t m_width; // 0: one bucket for everything
    Freq m_guard;
    Freq m_lo = 0;
    Freq m_hi = UINT64_MAX;
    bool m_filed = false;
    Vec<Slot> m_array; // bucket b at index b, when the band is narrow enough
    Vec<Slot> m_slots; // hash table otherwise
    std::size_t m_used = 0;
    unsigned m_shift = 64; // 64 - log2 of the table size
    FreqVec m_all;
};

} // namespace imd
