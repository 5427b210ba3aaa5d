// SPDX-License-Identifier: MIT
#include "orders.hpp"

#include <algorithm>
#include <utility>

namespace imdplan {
namespace {

constexpr std::uint64_t kFirstShuffle = 3;
constexpr std::uint64_t kWindowSteps = 7; // windows 2, 4, ..., 128

// splitmix64: small, well mixed and the same everywhere, unlike the
// distributions of the standard library.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t m_state;
};

} // namespace

OrderKind orderKind(std::uint64_t index) {
    switch (index) {
    case 0:
        return {"ascending", 0};
    case 1:
        return {"descending", 0};
    case 2:
        return {"centre-out", 0};
    default:
        return {"local shuffle", std::uint64_t{2} << ((index - kFirstShuffle) % kWindowSteps)};
    }
}

std::vector<Hz> makeOrder(const std::vector<Hz>& ascending, std::uint64_t index,
                          std::uint64_t seed) {
    const std::size_t n = ascending.size();
    switch (index) {
    case 0:
        return ascending;
    case 1:
        return {ascending.rbegin(), ascending.rend()};
    case 2: {
        // From the middle outwards, alternately above and below.
        std::vector<Hz> order;
        order.reserve(n);
        const std::size_t mid = n / 2;
        for (std::size_t step = 0; order.size() < n; ++step) {
            if (mid + step < n)
                order.push_back(ascending[mid + step]);
            if (step > 0 && step <= mid)
                order.push_back(ascending[mid - step]);
        }
        return order;
    }
    default:
        break;
    }
    // Each candidate's key is its place plus a random offset below the window;
    // sorting by key moves a candidate past at most `window` others.
    const std::uint64_t window = orderKind(index).window;
    SplitMix64 random(seed ^ (index * 0xD1B54A32D192ED03ULL));
    constexpr int kFractionBits = 20;
    std::vector<std::pair<std::uint64_t, std::size_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t offset = (random.next() >> (64 - kFractionBits)) * window;
        keys[i] = {(static_cast<std::uint64_t>(i) << kFractionBits) + offset, i};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Hz> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = ascending[keys[i].second];
    return order;
}

} // namespace imdplan
