// The virtual board's sweep mode: which tunings follow one another, what a
// block's header says, and that its signed samples carry the band around the
// tuned frequency plus the offset.
#include "vh_sweep.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

constexpr uint32_t kRate = 20000000;
constexpr uint32_t kStep = 20000000;
constexpr uint32_t kOffset = 7500000;
constexpr double kMhz = 1e6;

// The ranges are start and end pairs in MHz, so half the vector's size is the range count. EXPECT
// is used because ASSERT cannot appear in a function that returns a value.
vh_sweep_plan makePlan(std::vector<uint16_t> ranges, uint32_t bytesPerTuning = BYTES_PER_BLOCK,
                       sweep_style style = INTERLEAVED) {
    vh_sweep_plan plan;
    EXPECT_EQ(vh_sweep_plan_init(&plan, ranges.data(), static_cast<int>(ranges.size() / 2),
                                 bytesPerTuning, kStep, kOffset, style),
              HACKRF_SUCCESS);
    return plan;
}

// Starts from the defaults so that fields not set here hold known values, then appends the
// carriers after those the defaults leave.
vr_band makeBand(double noiseDbfs, std::initializer_list<vr_carrier> carriers,
                 int deterministic = 0) {
    vr_band band;
    vr_band_defaults(&band);
    band.noise_dbfs = noiseDbfs;
    band.deterministic = deterministic;
    for (const auto& c : carriers)
        band.carriers[band.carrier_count++] = c;
    return band;
}

uint64_t headerFrequency(const std::vector<uint8_t>& block) {
    uint64_t hz = 0;
    for (int i = 7; i >= 0; --i)
        hz = (hz << 8) | block[2 + static_cast<size_t>(i)];
    return hz;
}

// Each call moves the sweeper on by one block, so the order of calls in a test decides which
// tuning a block belongs to.
std::vector<uint8_t> nextBlock(vh_sweeper& sweeper) {
    std::vector<uint8_t> block(BYTES_PER_BLOCK);
    vh_sweeper_next_block(&sweeper, block.data());
    return block;
}

// The sweep frequencies in MHz of the next count blocks.
std::vector<double> tunings(const vh_sweep_plan& plan, size_t count) {
    // Only the headers are read here, so a band of plain noise is enough.
    const vr_band band = makeBand(-40, {});
    vh_sweeper sweeper;
    vh_sweeper_init(&sweeper, &plan, &band, 1, kRate);
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(static_cast<double>(headerFrequency(nextBlock(sweeper))) / kMhz);
    return out;
}

// Each 20 MHz step is visited twice, at its start and a quarter step (5 MHz) higher. The 100 MHz
// range has five steps and so ten tunings, and the eleventh block is at 2400 again.
TEST(SweepOrder, InterleavedTuningsCoverEachStepThenStartAgain) {
    EXPECT_EQ(tunings(makePlan({2400, 2500}), 12),
              (std::vector<double>{2400, 2405, 2420, 2425, 2440, 2445, 2460, 2465, 2480, 2485, 2400,
                                   2405}));
}

// Linear style tunes once per step, so the same range takes five tunings and the sixth block
// starts again.
TEST(SweepOrder, LinearTuningsStepByTheWholeStep) {
    EXPECT_EQ(tunings(makePlan({2400, 2500}, BYTES_PER_BLOCK, LINEAR), 7),
              (std::vector<double>{2400, 2420, 2440, 2460, 2480, 2400, 2420}));
}

// 100 to 140 MHz gives four tunings and 5800 to 5820 gives two, so the seventh block returns to
// the first range.
TEST(SweepOrder, RangesFollowOneAnother) {
    EXPECT_EQ(tunings(makePlan({100, 140, 5800, 5820}), 9),
              (std::vector<double>{100, 105, 120, 125, 5800, 5805, 100, 105, 120}));
}

// The tuning changes after bytesPerTuning bytes, here three blocks. Two tunings make six blocks,
// and the seventh begins the next sweep.
TEST(SweepOrder, EveryBlockOfATuningCarriesItsFrequency) {
    EXPECT_EQ(tunings(makePlan({2400, 2420}, 3 * BYTES_PER_BLOCK), 8),
              (std::vector<double>{2400, 2400, 2400, 2405, 2405, 2405, 2400, 2400}));
}

TEST(SweepBlock, HeaderIsTwoMarkersAndTheFrequencyInSixtyFourBits) {
    // 5.8 GHz needs more than 32 bits.
    const vh_sweep_plan plan = makePlan({5800, 5820});
    const vr_band band = makeBand(-40, {});
    vh_sweeper sweeper;
    vh_sweeper_init(&sweeper, &plan, &band, 1, kRate);
    const auto block = nextBlock(sweeper);
    EXPECT_EQ(block[0], 0x7F);
    EXPECT_EQ(block[1], 0x7F);
    const std::vector<uint8_t> frequency(block.begin() + 2, block.begin() + 10);
    // 5800000000 is 0x159B4FA00, stored lowest byte first. The fifth byte, 0x01, would be lost in
    // a 32-bit field.
    EXPECT_EQ(frequency, (std::vector<uint8_t>{0x00, 0xFA, 0xB4, 0x59, 0x01, 0x00, 0x00, 0x00}));
}

// Skips the header and reads the rest as pairs of signed bytes, real part first. Reading them as
// unsigned would turn -1 into 255.
std::vector<std::complex<double>> signedSamples(const std::vector<uint8_t>& block) {
    std::vector<std::complex<double>> out;
    for (size_t i = VH_HEADER_BYTES; i + 1 < block.size(); i += 2)
        out.emplace_back(static_cast<int8_t>(block[i]), static_cast<int8_t>(block[i + 1]));
    return out;
}

// Measures one frequency by turning the samples back by offsetHz and averaging them. A tone at
// that offset becomes constant and stays, while others average towards zero. Full scale is 127.5,
// so an average of 12.75 reads as -20 dBFS.
double toneLevel(const std::vector<std::complex<double>>& x, double offsetHz) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] *
               std::polar(1.0, -2.0 * std::numbers::pi * offsetHz * static_cast<double>(n) / kRate);
    return 20.0 * std::log10(std::abs(sum) / static_cast<double>(x.size()) / 127.5);
}

TEST(SweepBlock, SamplesAreTheBandAroundTheTunedFrequencyPlusTheOffset) {
    // The tuning at 2400 MHz receives 2407.5 MHz +- 10 MHz.
    const vh_sweep_plan plan = makePlan({2400, 2420});
    // The comments on the carriers give their distance from 2407.5 MHz, not from the 2400 MHz in
    // the header. 2430 MHz is 22.5 MHz away, past the 10 MHz edge.
    const vr_band band = makeBand(-40, {{2401.25 * kMhz, -20.0},  // 6.25 MHz below
                                        {2411.5 * kMhz, -26.0},   // 4 MHz above
                                        {2430.0 * kMhz, -10.0}}); // outside
    vh_sweeper sweeper;
    vh_sweeper_init(&sweeper, &plan, &band, 3, kRate);
    const auto x = signedSamples(nextBlock(sweeper));
    EXPECT_NEAR(toneLevel(x, -6.25 * kMhz), -20.0, 0.3);
    EXPECT_NEAR(toneLevel(x, 4.0 * kMhz), -26.0, 0.3);
    // Without the -10 dBFS carrier, the power is the two tones and the noise.
    double power = 0;
    for (const auto& v : x)
        power += std::norm(v);
    // Powers add, not decibels: 0.01 + 0.0025 + 0.0001 is about 0.0126, or -19 dBFS. If the
    // outside carrier leaked in, its 0.1 would lift the total to about -9.5 dBFS, far beyond the
    // 0.2 dB tolerance.
    const double expected = std::pow(10.0, -2.0) + std::pow(10.0, -2.6) + std::pow(10.0, -4.0);
    EXPECT_NEAR(10.0 * std::log10(power / static_cast<double>(x.size()) / (127.5 * 127.5)),
                10.0 * std::log10(expected), 0.2);
}

TEST(SweepBlock, SamplesAreSignedAroundZero) {
    // Noise only, far below one code step: every sample rounds to 0.
    const vh_sweep_plan plan = makePlan({2400, 2420});
    // -120 dBFS is a millionth of full scale in amplitude, about 0.0001 of a code step.
    const vr_band band = makeBand(-120, {});
    vh_sweeper sweeper;
    vh_sweeper_init(&sweeper, &plan, &band, 3, kRate);
    const auto block = nextBlock(sweeper);
    // Samples stored as unsigned bytes around a midpoint would show that midpoint here instead of
    // 0.
    for (size_t i = VH_HEADER_BYTES; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;
}

TEST(SweepBlock, DeterministicBlocksDependOnlyOnSeedAndTuning) {
    const vh_sweep_plan plan = makePlan({2400, 2420});
    const vr_band band = makeBand(-30, {{2410.0 * kMhz, -20.0}}, 1);
    vh_sweeper a, b, otherSeed;
    vh_sweeper_init(&a, &plan, &band, 7, kRate);
    vh_sweeper_init(&b, &plan, &band, 7, kRate);
    vh_sweeper_init(&otherSeed, &plan, &band, 8, kRate);
    // The plan has two tunings, 2400 and 2405 MHz, so the third block from a is at 2400 again. The
    // order of these calls matters.
    const auto first = nextBlock(a);
    const auto second = nextBlock(a);
    EXPECT_NE(first, second) << "another tuning, another block";
    EXPECT_EQ(nextBlock(a), first) << "the next sweep repeats the first tuning's block";
    // b has the same seed but has produced nothing yet, so its first block must equal a's first.
    EXPECT_EQ(nextBlock(b), first);
    EXPECT_NE(nextBlock(otherSeed), first);
}

TEST(SweepBlock, FreeRunningNoiseChangesFromSweepToSweep) {
    const vh_sweep_plan plan = makePlan({2400, 2420});
    const vr_band band = makeBand(-30, {});
    vh_sweeper sweeper;
    vh_sweeper_init(&sweeper, &plan, &band, 7, kRate);
    const auto first = nextBlock(sweeper);
    // Drops the 2405 MHz block so that the next one is at 2400 MHz like first. The headers then
    // agree, and any difference lies in the samples.
    nextBlock(sweeper);
    EXPECT_NE(nextBlock(sweeper), first);
}

// rangeCount is kept apart from the vector so that a row can claim no ranges, and style is an int
// so that it can hold a value outside the enum.
struct BadPlan {
    const char* name;
    std::vector<uint16_t> ranges;
    int rangeCount;
    uint32_t bytes;
    uint32_t step;
    int style;
};

void PrintTo(const BadPlan& plan, std::ostream* os) {
    *os << plan.name;
}

class BadPlanTest : public ::testing::TestWithParam<BadPlan> {};

TEST_P(BadPlanTest, IsAnInvalidParameter) {
    const auto& p = GetParam();
    vh_sweep_plan plan;
    EXPECT_EQ(vh_sweep_plan_init(&plan, p.ranges.data(), p.rangeCount, p.bytes, p.step, kOffset,
                                 static_cast<sweep_style>(p.style)),
              HACKRF_ERROR_INVALID_PARAM);
}

// Each row breaks one rule and keeps the other arguments valid, so the refusal has a single cause.
// The eleven-range row lists all 22 values, so its count never reaches past the data.
const BadPlan kBadPlans[] = {
    {"NoRange", {2400, 2500}, 0, BYTES_PER_BLOCK, kStep, INTERLEAVED},
    {"ElevenRanges",
     {100, 120, 200, 220, 300, 320, 400, 420,  500,  520,  600,
      620, 700, 720, 800, 820, 900, 920, 1000, 1020, 1100, 1120},
     11,
     BYTES_PER_BLOCK,
     kStep,
     INTERLEAVED},
    {"FallingRange", {2500, 2400}, 1, BYTES_PER_BLOCK, kStep, INTERLEAVED},
    {"EmptyRange", {2400, 2400}, 1, BYTES_PER_BLOCK, kStep, INTERLEAVED},
    {"PartOfABlock", {2400, 2500}, 1, BYTES_PER_BLOCK + 512, kStep, INTERLEAVED},
    {"NoBytes", {2400, 2500}, 1, 0, kStep, INTERLEAVED},
    {"ZeroStep", {2400, 2500}, 1, BYTES_PER_BLOCK, 0, INTERLEAVED},
    {"UnknownStyle", {2400, 2500}, 1, BYTES_PER_BLOCK, kStep, 2},
};

INSTANTIATE_TEST_SUITE_P(Plans, BadPlanTest, ::testing::ValuesIn(kBadPlans),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
