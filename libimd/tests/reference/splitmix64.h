#pragma once
// splitmix64: a small generator whose fixed seeds give the same pseudo-random inputs on every
// machine and in every run, shared by the differential tests and the benchmark workloads.

#include <cstdint>

namespace imdref {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A value below bound (0 for a bound of 0). Uniform enough for test inputs: the modulo
    // bias is irrelevant at these ranges.
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

private:
    std::uint64_t m_state;
};

} // namespace imdref
