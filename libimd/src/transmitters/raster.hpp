// Frequencies on one channel raster, and sets of raster positions as bits.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>

namespace imd {

// Multiples of a fixed divisor 2^k * m (m odd), without dividing: d is one when its low k bits
// are clear and (d >> k) times the inverse of m modulo 2^64 comes out at most (2^64 - 1) / m
// (the multiples of m are exactly the numbers that map there), and that product is then the
// quotient.
class Multiple {
public:
    Multiple() = default;
    explicit Multiple(Freq divisor) noexcept {
        m_shift = static_cast<unsigned>(std::countr_zero(divisor));
        const Freq odd = divisor >> m_shift;
        // Newton's iteration doubles the correct low bits of the inverse each round: 3, 6, ...
        Freq inverse = odd;
        for (int i = 0; i < 5; ++i) {
            inverse *= 2 - odd * inverse;
        }
        m_inverse = inverse;
        m_limit = UINT64_MAX / odd;
    }

    bool of(Freq d) const noexcept {
        return (d & ((Freq{1} << m_shift) - 1)) == 0 && quotient(d) <= m_limit;
    }

    // d / divisor, for a multiple d.
    Freq quotient(Freq d) const noexcept { return (d >> m_shift) * m_inverse; }

private:
    unsigned m_shift = 0;
    Freq m_inverse = 0;
    Freq m_limit = 0;
};

// Candidate lists in practice lie on a tuning raster (every 25 kHz, every 5 kHz, ...). When every
// frequency is base + k * step, so is every product of them: 2a - b, 3a - 2b and a + b - c are
// base plus a whole number of steps. Positions k then stand for frequencies, and distances
// within a guard g are distances within g / step positions (rounded down), exactly.
struct Raster {
    Freq base = 0;         // the lowest frequency, position 0
    Freq step = 0;         // 0: all frequencies are equal
    std::int64_t last = 0; // position of the highest frequency
    Multiple steps;        // of step

    // f must lie on the raster.
    std::int64_t position(Freq f) const noexcept {
        return static_cast<std::int64_t>(steps.quotient(f - base));
    }

    // Whole steps within a distance.
    std::int64_t reach(Freq distance) const noexcept {
        return static_cast<std::int64_t>(std::min<Freq>(distance / step, INT64_MAX / 8));
    }
};

// The raster of the frequencies of a and b together (range: their lowest and highest): the
// lowest value and the greatest common divisor of every distance from it. Only rasters of at
// most maxPositions positions are of use; past that, and when all frequencies are equal, the
// answer has step 0.
inline Raster findRaster(FreqSpan a, FreqSpan b, FreqRange range, std::int64_t maxPositions) {
    Raster r;
    const Freq lo = range.lo;
    const Freq hi = range.hi;
    if (range.empty() || lo == hi) {
        return r;
    }
    // Once the step is known, a distance that is a multiple of it changes nothing, and that is
    // a multiplication to test (Multiple); the greatest common divisor is taken only when the
    // step shrinks, at most 64 times, and the search ends once it is 1 Hz.
    Freq step = 0;
    Multiple multiple;
    for (FreqSpan list : {a, b}) {
        for (const Freq* p = list.begin(); p != list.end() && step != 1; ++p) {
            const Freq d = *p - lo;
            if (d != 0 && (step == 0 || !multiple.of(d))) {
                step = std::gcd(step, d);
                multiple = Multiple(step);
            }
        }
    }
    if ((hi - lo) / step > static_cast<Freq>(maxPositions)) {
        return r;
    }
    r.base = lo;
    r.step = step;
    r.steps = multiple;
    r.last = static_cast<std::int64_t>((hi - lo) / step);
    return r;
}

// The widest reach, in raster positions, that a test reads as bits: at most 33 words.
constexpr std::int64_t kMaxBitReach = 1024;

// A set of raster positions in [first, last], one bit each. Bits past last in the final word
// stay clear. The words keep their storage when the set is started again.
class RasterBits {
public:
    void start(std::int64_t first, std::int64_t last) {
        m_first = first;
        m_last = last;
        m_lowest = INT64_MAX;
        m_highest = INT64_MIN;
        m_words.assign(last >= first ? static_cast<std::size_t>((last - first) / 64 + 1) : 0, 0);
    }

    std::int64_t first() const noexcept { return m_first; }
    std::int64_t last() const noexcept { return m_last; }
    bool empty() const noexcept { return m_lowest > m_highest; }

    // Positions outside [first, last] are not kept.
    void set(std::int64_t k) noexcept {
        setEach([k](auto put) { put(k); });
    }

    // Sets every position that fill passes to the function it is given (positions outside
    // [first, last] are not kept). Many positions at once go quicker than one set each: the
    // bounds stay in registers instead of being stored after every bit.
    template <class Fill> void setEach(Fill&& fill) {
        std::uint64_t* const words = m_words.data();
        const std::int64_t first = m_first;
        const std::int64_t last = m_last;
        std::int64_t lowest = m_lowest;
        std::int64_t highest = m_highest;
        fill([&](std::int64_t k) {
            if (k < first || k > last) {
                return;
            }
            const auto i = static_cast<std::uint64_t>(k - first);
            words[i >> 6] |= std::uint64_t{1} << (i & 63);
            lowest = std::min(lowest, k);
            highest = std::max(highest, k);
        });
        m_lowest = lowest;
        m_highest = highest;
    }

    // Whether any position in [lo, hi] is set.
    bool any(std::int64_t lo, std::int64_t hi) const noexcept {
        lo = std::max(lo, m_lowest);
        hi = std::min(hi, m_highest);
        if (lo > hi) {
            return false;
        }
        const auto a = static_cast<std::uint64_t>(lo - m_first);
        const auto b = static_cast<std::uint64_t>(hi - m_first);
        const std::uint64_t wa = a >> 6;
        const std::uint64_t wb = b >> 6;
        const std::uint64_t headMask = ~std::uint64_t{0} << (a & 63);
        const std::uint64_t tailMask = ~std::uint64_t{0} >> (63 - (b & 63));
        if (wa == wb) {
            return (m_words[wa] & headMask & tailMask) != 0;
        }
        if ((m_words[wa] & headMask) != 0 || (m_words[wb] & tailMask) != 0) {
            return true;
        }
        for (std::uint64_t w = wa + 1; w < wb; ++w) {
            if (m_words[w] != 0) {
                return true;
            }
        }
        return false;
    }

    // Sets every position k + shift for k set in source (where it falls inside [first, last]).
    void setShifted(const RasterBits& source, std::int64_t shift) noexcept {
        if (source.empty()) {
            return;
        }
        const std::int64_t lo = std::max(source.m_lowest + shift, m_first);
        const std::int64_t hi = std::min(source.m_highest + shift, m_last);
        if (lo > hi) {
            return;
        }
        // Bit i of this set is bit i + offset of source: word w takes its bits from source
        // words w + whole and w + whole + 1. Where both exist the words combine without checks.
        const std::int64_t offset = m_first - shift - source.m_first;
        const std::int64_t whole = offset >> 6; // rounded down
        const int part = static_cast<int>(offset & 63);
        const std::int64_t wa = (lo - m_first) >> 6;
        const std::int64_t wb = (hi - m_first) >> 6;
        const auto n = static_cast<std::int64_t>(source.m_words.size());
        const std::int64_t inLo = std::max(wa, -whole);
        const std::int64_t inHi = std::min(wb, n - 2 - whole);
        std::int64_t w = wa;
        for (; w <= wb && w < inLo; ++w) {
            m_words[static_cast<std::size_t>(w)] |= source.load(w * 64 + offset);
        }
        const std::uint64_t* from = source.m_words.data();
        std::uint64_t* to = m_words.data();
        if (part == 0) {
            for (; w <= inHi; ++w) {
                to[w] |= from[w + whole];
            }
        } else {
            for (; w <= inHi; ++w) {
                to[w] |= (from[w + whole] >> part) | (from[w + whole + 1] << (64 - part));
            }
        }
        for (; w <= wb; ++w) {
            m_words[static_cast<std::size_t>(w)] |= source.load(w * 64 + offset);
        }
        clearPastLast();
        // The bounds may now lie outside the set bits; they only have to enclose them.
        m_lowest = std::min(m_lowest, lo);
        m_highest = std::max(m_highest, hi);
    }

    // Number of words a shift of this set touches.
    std::int64_t extentWords() const noexcept {
        return empty() ? 0 : (m_highest - m_lowest) / 64 + 1;
    }

    std::size_t count() const noexcept {
        std::size_t n = 0;
        for (std::uint64_t w : m_words) {
            n += static_cast<std::size_t>(std::popcount(w));
        }
        return n;
    }

    // Calls visit(k) for every set position, ascending.
    template <class Visit> void forEach(Visit&& visit) const {
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            std::uint64_t bits = m_words[w];
            while (bits != 0) {
                const int b = std::countr_zero(bits);
                visit(m_first + static_cast<std::int64_t>(w * 64) + b);
                bits &= bits - 1;
            }
        }
    }

private:
    // The 64 bits from bit position i on (bits outside the words read as clear).
    std::uint64_t load(std::int64_t i) const noexcept {
        const std::int64_t w = i >> 6; // floor division
        const int b = static_cast<int>(i & 63);
        const auto n = static_cast<std::int64_t>(m_words.size());
        const std::uint64_t low = w >= 0 && w < n ? m_words[static_cast<std::size_t>(w)] : 0;
        if (b == 0) {
            return low;
        }
        const std::uint64_t high =
            w + 1 >= 0 && w + 1 < n ? m_words[static_cast<std::size_t>(w + 1)] : 0;
        return (low >> b) | (high << (64 - b));
    }

    void clearPastLast() noexcept {
        const auto used = static_cast<std::uint64_t>(m_last - m_first) + 1;
        if ((used & 63) != 0) {
            m_words.back() &= ~std::uint64_t{0} >> (64 - (used & 63));
        }
    }

    std::int64_t m_first = 0;
    std::int64_t m_last = -1;
    std::int64_t m_lowest = INT64_MAX; // enclose the set positions
    std::int64_t m_highest = INT64_MIN;
    Vec<std::uint64_t> m_words;
};

} // namespace imd
