// The synthetic I/Q stream: carrier and noise levels as configured, the
// tuner's passband and frequency correction, and the reproducibility rules.
#include "vr_signal.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

// Amplitude of a 0 dBFS tone: half the 0..255 code span, so -20 dBFS is an amplitude of 12.75 code
// steps.
constexpr double kFullScale = 127.5;

std::vector<std::complex<double>> samples(const std::vector<uint8_t>& bytes) {
    std::vector<std::complex<double>> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.emplace_back(bytes[i] - 127.5, bytes[i + 1] - 127.5);
    return out;
}

// Level in dBFS of the component at offset_hz, from a single-frequency DFT.
double toneLevel(const std::vector<std::complex<double>>& x, double offset_hz, double rate_hz) {
    // Counter-rotating by offset_hz makes a carrier at that offset add up in phase, so the sum
    // divided by the sample count is its amplitude. Other tones keep rotating and largely cancel.
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * offset_hz * static_cast<double>(n) /
                                          rate_hz);
    return 20.0 * std::log10(std::abs(sum) / static_cast<double>(x.size()) / kFullScale);
}

// Total power over the whole band. std::norm is already a squared magnitude, hence 10 * log10
// against the squared full scale, which puts a lone tone at the same dBFS figure as toneLevel.
double powerLevel(const std::vector<std::complex<double>>& x) {
    double sum = 0.0;
    for (const auto& v : x)
        sum += std::norm(v);
    return 10.0 * std::log10(sum / static_cast<double>(x.size()) / (kFullScale * kFullScale));
}

vr_band makeConfig(double noise_dbfs, std::initializer_list<vr_carrier> carriers,
                   int deterministic = 0) {
    vr_band cfg;
    // Has to come first, because the loop below reads carrier_count and appends from there. The
    // loop has no bounds check, so the list must fit in cfg.carriers.
    vr_band_defaults(&cfg);
    cfg.noise_dbfs = noise_dbfs;
    cfg.deterministic = deterministic;
    for (const auto& c : carriers)
        cfg.carriers[cfg.carrier_count++] = c;
    return cfg;
}

// len counts bytes, not samples: 2 * 65536 yields 65536 I/Q pairs. The stream must already be
// initialised and tuned.
std::vector<uint8_t> read(vr_stream& s, size_t len) {
    std::vector<uint8_t> bytes(len);
    vr_stream_fill(&s, bytes.data(), bytes.size());
    return bytes;
}

struct ToneCase {
    const char* name;
    double level_dbfs;
    double offset_hz;
    uint32_t rate_hz;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name instead of a raw byte
// dump of the struct.
void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.name;
}

class ToneLevelTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneLevelTest, CarrierAppearsAtItsOffsetWithItsLevel) {
    const auto& c = GetParam();
    const uint32_t centre = 100000000;
    // A second carrier keeps the measurement honest about leakage between tones.
    vr_band cfg =
        makeConfig(-40.0, {{centre + c.offset_hz, c.level_dbfs}, {centre - 300000.0, -25.0}});
    vr_stream s;
    vr_stream_init(&s, &cfg, 11);
    vr_stream_tune(&s, centre, c.rate_hz, 0);
    // Averaging 65536 samples lowers white noise by about 48 dB in a single-frequency DFT, so the
    // -40 dBFS floor barely disturbs even the -30 dBFS case.
    const auto x = samples(read(s, 2 * 65536));
    EXPECT_NEAR(toneLevel(x, c.offset_hz, c.rate_hz), c.level_dbfs, 0.2);
    EXPECT_NEAR(toneLevel(x, -300000.0, c.rate_hz), -25.0, 0.2);
}

// Offsets stay within half the sample rate: 1.19 MHz against a 1.2 MHz limit in WeakNearEdge. At
// offset 0 toneLevel reduces to a plain mean, so AtCentre also reacts to an error in the mid-scale
// offset.
const ToneCase kTones[] = {
    {"StrongAboveCentre", -6.0, 250000.0, 2048000},
    {"MediumBelowCentre", -20.0, -612345.0, 2400000},
    {"WeakNearEdge", -30.0, 1190000.0, 2400000},
    {"AtCentre", -20.0, 0.0, 2048000},
};
// The names become part of the test names, so they must be unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Tones, ToneLevelTest, ::testing::ValuesIn(kTones),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SignalTest, NoisePowerMatchesItsLevel) {
    for (double noise : {-35.0, -25.0}) {
        vr_band cfg = makeConfig(noise, {});
        vr_stream s;
        vr_stream_init(&s, &cfg, 3);
        vr_stream_tune(&s, 433000000, 2048000, 0);
        // Rounding to codes adds 2/12 code steps squared, 1% of the -35 dBFS noise.
        EXPECT_NEAR(powerLevel(samples(read(s, 2 * 200000))), noise, 0.15);
    }
}

TEST(SignalTest, CarrierOutsideThePassbandIsFilteredOut) {
    // 1.1 MHz from the centre lies outside a 2.048 MHz wide band.
    vr_band cfg = makeConfig(-35.0, {{101100000.0, -10.0}});
    vr_stream s;
    vr_stream_init(&s, &cfg, 5);
    vr_stream_tune(&s, 100000000, 2048000, 0);
    // Total power is measured rather than one tone, so a carrier folded back to any other offset
    // would show up too.
    EXPECT_NEAR(powerLevel(samples(read(s, 2 * 100000))), -35.0, 0.2);
    // Retuning the same stream brings the carrier to +600 kHz, inside the 1.024 MHz half-band,
    // which proves it was configured and merely filtered before.
    vr_stream_tune(&s, 100500000, 2048000, 0);
    EXPECT_NEAR(toneLevel(samples(read(s, 2 * 65536)), 600000.0, 2048000), -10.0, 0.2);
}

TEST(SignalTest, FrequencyCorrectionMovesTheLocalOscillator) {
    vr_band cfg = makeConfig(-40.0, {{100000000.0, -20.0}});
    vr_stream s;
    vr_stream_init(&s, &cfg, 8);
    vr_stream_tune(&s, 100000000, 2048000, 50);
    // The oscillator sits at 100 MHz / 1.00005, so the carrier shows 4999.75 Hz above it.
    const auto x = samples(read(s, 2 * 131072));
    EXPECT_NEAR(toneLevel(x, 4999.75, 2048000), -20.0, 0.2);
    // An ignored correction would leave the carrier here at -20 dBFS. The 64 ms window spans about
    // 320 turns of the shifted carrier, so its leakage at the centre is far below the limit.
    EXPECT_LT(toneLevel(x, 0.0, 2048000), -50.0);
}

TEST(SignalTest, ReadsOfAnyLengthContinueOneStream) {
    vr_band cfg = makeConfig(-30.0, {{100100000.0, -10.0}});
    vr_stream whole, pieces;
    vr_stream_init(&whole, &cfg, 21);
    vr_stream_init(&pieces, &cfg, 21);
    vr_stream_tune(&whole, 100000000, 2048000, 0);
    vr_stream_tune(&pieces, 100000000, 2048000, 0);
    const auto expected = read(whole, 4096 + 1 + 7 + 2);
    std::vector<uint8_t> joined;
    for (size_t len : {4096u, 1u, 7u, 0u, 2u}) {
        const auto part = read(pieces, len);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, expected);
}

TEST(SignalTest, FreeRunningNoiseDiffersBetweenReadsAndSeeds) {
    vr_band cfg = makeConfig(-30.0, {});
    vr_stream a, b;
    vr_stream_init(&a, &cfg, 1);
    vr_stream_init(&b, &cfg, 2);
    vr_stream_tune(&a, 100000000, 2048000, 0);
    vr_stream_tune(&b, 100000000, 2048000, 0);
    const auto first = read(a, 4096);
    EXPECT_NE(read(a, 4096), first);
    // Tuning again to the same centre must not rewind the noise to the start of the sequence.
    vr_stream_tune(&a, 100000000, 2048000, 0);
    EXPECT_NE(read(a, 4096), first);
    // This is the first read of b, at the same position as first, so the seed is the sole
    // difference.
    EXPECT_NE(read(b, 4096), first);
}

TEST(SignalTest, DeterministicReadsDependOnlyOnSeedAndCentre) {
    vr_band cfg = makeConfig(-30.0, {{100300000.0, -20.0}, {101000000.0, -25.0}}, 1);
    vr_stream a, b, other_seed;
    vr_stream_init(&a, &cfg, 7);
    vr_stream_init(&b, &cfg, 7);
    vr_stream_init(&other_seed, &cfg, 8);

    vr_stream_tune(&a, 100000000, 2048000, 0);
    const auto hop1 = read(a, 16384);
    // No retune happens between the two reads: in deterministic mode a read starts the block
    // afresh, unlike the continuing stream of the free-running mode.
    EXPECT_EQ(read(a, 16384), hop1) << "a hop read twice gives the same block";
    vr_stream_tune(&a, 101000000, 2048000, 0);
    const auto hop2 = read(a, 16384);
    EXPECT_NE(hop2, hop1);

    // Another stream visiting the hops in another order sees the same blocks.
    vr_stream_tune(&b, 101000000, 2048000, 0);
    // For b this is the first read, for a it was the third, so a block may not depend on how much
    // was read before.
    EXPECT_EQ(read(b, 16384), hop2);
    vr_stream_tune(&b, 100000000, 2048000, 0);
    EXPECT_EQ(read(b, 16384), hop1);

    vr_stream_tune(&other_seed, 100000000, 2048000, 0);
    EXPECT_NE(read(other_seed, 16384), hop1);
}

} // namespace
