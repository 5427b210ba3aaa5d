// The product tests of the search for frequencies on one channel raster, with sets of raster
// positions as bits.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"
#include "products.hpp"
#include "raster.hpp"
#include "search.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace imd {

// With every frequency on one raster (Raster), every product and every key of the pair
// indexes of GeneralTests is a raster position too, and "within the guard g" is "within
// g / step positions". Each set is then a run of bits over the positions it can take, and
// each test reads a word or two. Positions p, q, ... stand for transmitters f, t, ....
//
// The tests hold in this form when the band keeps clear of the edges of the 64-bit range:
// every frequency at most (2^64 - 1) / 3 (no 3a, a + b or 2a overflows) and above every guard
// in use (every product that lies within a guard of a candidate can be formed, so the checks
// GeneralTests makes on the members of a key always pass); rasterFor in search.cpp makes
// sure of both. Then, with n distinct transmitter values:
//
//   existing products     the bits of each kind within reach of p
//   fifth order, new      3q - q' within reach of 2p, 2q + q' within reach of 3p
//   third order, new      2q - q' within reach of p, q + q' within reach of 2p
//   three-tx, new (n >= 2) 2q - q' within reach of p (q = q' included: a transmitter within
//                         the guard of the candidate; see GeneralTests::threeTxNewProductHit)
//
// The keys run over all ordered pairs of distinct values and each value with itself.
//
// New three-transmitter products of p are p + (q - q') and (q + q') - p over pairs of
// earlier values: the set of their differences shifted by p and the set of their sums
// shifted by -p. Where those sets hold fewer words than there are pairs, as when a dense
// plan fills the raster, the new products are whole words of shifted bits.
class RasterTests {
public:
    // candidates: the range of the frequencies that will be tested (empty: none).
    void start(const Raster& raster, const KindGuards& guards, Freq radius, FreqRange candidates) {
        m_raster = raster;
        m_radius = radius;
        m_channelReach = raster.reach(radius);
        m_transmitters.start(0, m_channelReach <= kMaxBitReach ? raster.last : -1);
        m_fifthReach = reach(guards.fifth);
        m_thirdReach = reach(guards.third);
        m_threeTxReach = reach(guards.threeTx);
        m_positions.clear();

        const std::int64_t k = raster.last;
        // The lowest position whose frequency is at least 0 Hz: products below it cannot be
        // formed.
        const std::int64_t lowest = -static_cast<std::int64_t>(raster.base / raster.step);
        startIf(m_fifth, m_fifthReach, std::max(-2 * k, lowest), 3 * k);
        startIf(m_third, m_thirdReach, std::max(-k, lowest), 2 * k);
        startIf(m_threeTx, m_threeTxReach, std::max(-k, lowest), 2 * k);
        startIf(m_differences, m_threeTxReach, -k, k);
        startIf(m_sums, m_threeTxReach, 0, 2 * k);

        // Keys only around the candidates that will be asked about.
        for (RasterBits* keys : {&m_thriceMinus, &m_twicePlus, &m_twiceMinus, &m_pairSum}) {
            keys->start(0, -1);
        }
        if (candidates.empty()) {
            return;
        }
        const std::int64_t lo = raster.position(candidates.lo);
        const std::int64_t hi = raster.position(candidates.hi);
        if (m_fifthReach) {
            m_thriceMinus.start(2 * lo - *m_fifthReach, 2 * hi + *m_fifthReach);
            m_twicePlus.start(3 * lo - *m_fifthReach, 3 * hi + *m_fifthReach);
        }
        if (m_thirdReach || m_threeTxReach) {
            const std::int64_t r = std::max(m_thirdReach.value_or(0), m_threeTxReach.value_or(0));
            m_twiceMinus.start(lo - r, hi + r);
        }
        if (m_thirdReach) {
            m_pairSum.start(2 * lo - *m_thirdReach, 2 * hi + *m_thirdReach);
        }
    }

    // A transmitter within the channel radius of f (values: the distinct transmitter values,
    // ascending, for radii too wide to read as bits).
    bool channelHit(Freq f, const FreqVec& values) const {
        if (m_channelReach <= kMaxBitReach) {
            const std::int64_t p = m_raster.position(f);
            return m_transmitters.any(p - m_channelReach, p + m_channelReach);
        }
        return anyWithin(values, f, m_radius);
    }

    bool existingHit(Freq f) const {
        const std::int64_t p = m_raster.position(f);
        return near(m_threeTx, m_threeTxReach, p) || near(m_third, m_thirdReach, p) ||
               near(m_fifth, m_fifthReach, p);
    }

    bool newProductHit(Freq f, const FreqVec& values) const {
        if (values.empty()) {
            return false;
        }
        const std::int64_t p = m_raster.position(f);
        if (near(m_thriceMinus, m_fifthReach, 2 * p) || near(m_twicePlus, m_fifthReach, 3 * p) ||
            near(m_twiceMinus, m_thirdReach, p) || near(m_pairSum, m_thirdReach, 2 * p)) {
            return true;
        }
        return values.size() >= 2 && near(m_twiceMinus, m_threeTxReach, p);
    }

    // Records the products and keys of the new value f with the distinct values before it.
    void record(Freq f, const FreqVec& /*values*/) {
        const std::int64_t p = m_raster.position(f);
        if (m_threeTxReach) {
            recordThreeTx(p);
        }
        // One pass per set, and none for a kind that is off.
        const Vec<std::int64_t>& qs = m_positions;
        if (m_fifthReach) {
            m_fifth.setEach([&](auto put) {
                for (std::int64_t q : qs) {
                    put(3 * p - 2 * q);
                    put(3 * q - 2 * p);
                }
            });
            m_thriceMinus.setEach([&](auto put) {
                for (std::int64_t q : qs) {
                    put(3 * p - q);
                    put(3 * q - p);
                }
                put(2 * p);
            });
            m_twicePlus.setEach([&](auto put) {
                for (std::int64_t q : qs) {
                    put(2 * p + q);
                    put(2 * q + p);
                }
                put(3 * p);
            });
        }
        if (m_thirdReach) {
            m_third.setEach([&](auto put) {
                for (std::int64_t q : qs) {
                    put(2 * p - q);
                    put(2 * q - p);
                }
            });
            m_pairSum.setEach([&](auto put) {
                for (std::int64_t q : qs) {
                    put(p + q);
                }
                put(2 * p);
            });
        }
        if (m_thirdReach || m_threeTxReach) {
            m_twiceMinus.setEach([&](auto put) {
                for (std::int64_t q : qs) {
                    put(2 * p - q);
                    put(2 * q - p);
                }
                put(p);
            });
        }
        m_transmitters.set(p);
        m_positions.push_back(p);
    }

    void finish(ImdFreeTxs& result) const {
        result.twoTxFifthOrder = frequencies(m_fifth);
        result.twoTxThirdOrder = frequencies(m_third);
        result.threeTxThirdOrder = frequencies(m_threeTx);
    }

private:
    std::optional<std::int64_t> reach(const std::optional<Freq>& guard) const {
        if (!guard) {
            return std::nullopt;
        }
        return m_raster.reach(*guard);
    }

    // A set that a kind that is off never uses stays empty and costs nothing.
    static void startIf(RasterBits& bits, const std::optional<std::int64_t>& reach,
                        std::int64_t first, std::int64_t last) {
        if (reach) {
            bits.start(first, last);
        } else {
            bits.start(0, -1);
        }
    }

    static bool near(const RasterBits& bits, const std::optional<std::int64_t>& reach,
                     std::int64_t centre) {
        return reach && bits.any(centre - *reach, centre + *reach);
    }

    // The new products of p, formed pair by pair or, where the sets of differences and sums of
    // the earlier values are narrower than that (as in a dense plan), as those sets shifted.
    // Measured on the benchmark's workloads, a pair's three scattered bits take about as long
    // as four words of shifted bits.
    void recordThreeTx(std::int64_t p) {
        const Vec<std::int64_t>& qs = m_positions;
        const auto n = static_cast<std::int64_t>(qs.size());
        if (4 * n * (n - 1) / 2 <= m_differences.extentWords() + m_sums.extentWords()) {
            m_threeTx.setEach([&](auto put) {
                for (std::size_t i = 0; i < qs.size(); ++i) {
                    for (std::size_t j = i + 1; j < qs.size(); ++j) {
                        put(p + qs[i] - qs[j]);
                        put(p + qs[j] - qs[i]);
                        put(qs[i] + qs[j] - p);
                    }
                }
            });
        } else {
            m_threeTx.setShifted(m_differences, p);
            m_threeTx.setShifted(m_sums, -p);
        }
        m_differences.setEach([&](auto put) {
            for (std::int64_t q : qs) {
                put(p - q);
                put(q - p);
            }
        });
        m_sums.setEach([&](auto put) {
            for (std::int64_t q : qs) {
                put(p + q);
            }
        });
    }

    FreqVec frequencies(const RasterBits& bits) const {
        FreqVec out;
        out.reserve(bits.count());
        bits.forEach([&](std::int64_t k) {
            out.push_back(static_cast<Freq>(wide(m_raster.base) + Wide{k} * wide(m_raster.step)));
        });
        return out;
    }

    Raster m_raster;
    Freq m_radius = 0;
    std::int64_t m_channelReach = 0;
    RasterBits m_transmitters; // empty when the channel is too wide for bits
    std::optional<std::int64_t> m_fifthReach;
    std::optional<std::int64_t> m_thirdReach;
    std::optional<std::int64_t> m_threeTxReach;
    Vec<std::int64_t> m_positions; // of the distinct values, in order of acceptance

    RasterBits m_fifth; // product sets
    RasterBits m_third;
    RasterBits m_threeTx;
    RasterBits m_differences; // q - q' and q + q' of distinct earlier values
    RasterBits m_sums;

    RasterBits m_thriceMinus; // keys 3q - q'
    RasterBits m_twicePlus;   // 2q + q'
    RasterBits m_twiceMinus;  // 2q - q'
    RasterBits m_pairSum;     // q + q'
};

} // namespace imd
