// A set of distinct frequencies that collapses repeats as they are added.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace imd {

// Open addressing with linear probing, at most half full. 0 Hz marks a free slot and is kept
// apart. Cleared, the table keeps its storage for the next search.
class FreqSet {
public:
    void clear() noexcept {
        std::fill(m_slots.begin(), m_slots.end(), Freq{0});
        m_count = 0;
        m_hasZero = false;
    }

    // True when f was not in the set yet.
    bool insert(Freq f) {
        if (f == 0) {
            const bool added = !m_hasZero;
            m_hasZero = true;
            return added;
        }
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = slot(f);; i = (i + 1) & mask) {
            if (m_slots[i] == f) {
                return false;
            }
            if (m_slots[i] == 0) {
                m_slots[i] = f;
                ++m_count;
                return true;
            }
        }
    }

    std::size_t size() const noexcept { return m_count + (m_hasZero ? 1 : 0); }

    // Appends the members in no particular order.
    void appendTo(FreqVec& out) const {
        if (m_hasZero) {
            out.push_back(0);
        }
        for (Freq f : m_slots) {
            if (f != 0) {
                out.push_back(f);
            }
        }
    }

private:
    // Multiplicative hashing, taking the well-mixed high bits: products on a regular raster
    // (every 25 kHz, every MHz) share their low bits, which must not pile onto few slots.
    std::size_t slot(Freq f) const noexcept {
        return static_cast<std::size_t>((f * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    void grow() {
        FreqVec old(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        old.swap(m_slots);
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(m_slots.size()));
        const std::size_t mask = m_slots.size() - 1;
        for (Freq f : old) {
            if (f == 0) {
                continue;
            }
            std::size_t i = slot(f);
            while (m_slots[i] != 0) {
                i = (i + 1) & mask;
            }
            m_slots[i] = f;
        }
    }

    FreqVec m_slots;
    std::size_t m_count = 0; // non-zero members
    bool m_hasZero = false;
    unsigned m_shift = 64;
};

} // namespace imd
