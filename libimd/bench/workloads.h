#pragma once
// Inputs of the side-by-side benchmarks: a UHF wireless-microphone band and a dense random band.
// Every pseudo-random choice comes from a fixed-seed splitmix64 stream, so the workloads are the
// same on every machine and in every run.

#include "splitmix64.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace imdbench {

using FreqList = std::vector<std::uint64_t>;

using imdref::SplitMix64;

inline constexpr std::uint64_t kUhfLow = 470000000;
inline constexpr std::uint64_t kUhfHigh = 608000000;
inline constexpr std::uint64_t kUhfStep = 25000;
inline constexpr std::uint64_t kUhfWidth = 200000;

// 470-608 MHz every 25 kHz, ascending: 5521 candidates.
inline FreqList uhfCandidates() {
    FreqList out;
    for (std::uint64_t f = kUhfLow; f <= kUhfHigh; f += kUhfStep) {
        out.push_back(f);
    }
    return out;
}

inline FreqList shuffled(FreqList list, std::uint64_t seed) {
    SplitMix64 rng(seed);
    for (std::size_t i = list.size(); i > 1; --i) {
        std::swap(list[i - 1], list[rng.below(i)]);
    }
    return list;
}

inline FreqList uhfShuffledCandidates() {
    return shuffled(uhfCandidates(), 0x5EED0001);
}

// 20000 candidates drawn uniformly over 400-900 MHz.
inline FreqList denseCandidates() {
    SplitMix64 rng(0x5EED0002);
    FreqList out;
    for (int i = 0; i < 20000; ++i) {
        out.push_back(400000000 + rng.below(500000001));
    }
    return out;
}

// 20 fixed transmitters spread evenly over the UHF band, at 6.9 MHz spacing.
inline FreqList uhfRequired() {
    FreqList out;
    for (std::uint64_t i = 0; i < 20; ++i) {
        out.push_back(kUhfLow + 3450000 + i * 6900000);
    }
    return out;
}

// The wide UHF band of the scaling workloads: count candidates evenly spaced over 470-700 MHz,
// both ends included (1,001 candidates: every 230 kHz; 20,001: 11.5 kHz; 100,001: 2.3 kHz).
inline constexpr std::uint64_t kWideLow = 470000000;
inline constexpr std::uint64_t kWideHigh = 700000000;

inline FreqList wideCandidates(std::uint64_t count) {
    FreqList out;
    const std::uint64_t step = (kWideHigh - kWideLow) / (count - 1);
    for (std::uint64_t i = 0; i < count; ++i) {
        out.push_back(kWideLow + i * step);
    }
    return out;
}

// count candidates on the 25 kHz raster from 470 MHz up, ascending (100,000 reach 2.97 GHz).
inline FreqList rasterCandidates(std::uint64_t count) {
    FreqList out;
    for (std::uint64_t i = 0; i < count; ++i) {
        out.push_back(kUhfLow + i * kUhfStep);
    }
    return out;
}

// count distinct transmitters fixed in advance, drawn at random from the 25 kHz raster of
// 470-700 MHz, in the order drawn: an existing plan that new candidates must fit around.
inline FreqList rasterRequired(std::uint64_t count) {
    FreqList raster;
    for (std::uint64_t f = kWideLow; f <= kWideHigh; f += kUhfStep) {
        raster.push_back(f);
    }
    raster = shuffled(std::move(raster), 0x5EED0004 + count);
    raster.resize(count);
    return raster;
}

// A transmitter list and 100 variants of it: untouched, thinned out, and with one transmitter
// appended that overlaps a channel or sits on a fifth-order, two-transmitter third-order or
// three-transmitter third-order product of two or three others. Appending at the end makes
// every conflict as late as possible in list order.
inline std::vector<FreqList> validationVariants(const FreqList& base) {
    std::vector<FreqList> out;
    out.push_back(base);
    SplitMix64 rng(0x5EED0003);
    const std::size_t n = base.size();
    for (int v = 0; v < 100; ++v) {
        FreqList list = base;
        const std::uint64_t a = base[rng.below(n)];
        const std::uint64_t b = base[rng.below(n)];
        const std::uint64_t c = base[rng.below(n)];
        switch (v % 6) {
        case 0:
            break;
        case 1:
            list.erase(list.begin() + static_cast<long>(rng.below(n)));
            break;
        case 2:
            list.push_back(a + kUhfWidth / 4);
            break;
        case 3:
            list.push_back(3 * a > 2 * b ? 3 * a - 2 * b : 3 * b - 2 * a);
            break;
        case 4:
            list.push_back(2 * a > b ? 2 * a - b : 2 * b - a);
            break;
        default:
            list.push_back(a + b > c ? a + b - c : a + c - b);
            break;
        }
        out.push_back(std::move(list));
    }
    return out;
}

} // namespace imdbench
