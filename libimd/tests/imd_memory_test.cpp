// Exhausted memory through the public interface: under a small address-space
// limit a search that needs more memory writes the library's message and
// aborts the process.
#include <cstdint>
#include <gtest/gtest.h>
#include <imd.h>
#include <sys/resource.h>
#include <vector>

namespace {

TEST(MemoryDeathTest, SearchAbortsWhenTheAddressSpaceRunsOut) {
    // 1000 required transmitters at scattered frequencies form about 5e8
    // distinct three-transmitter products, far more than 256 MiB can hold.
    std::vector<std::uint64_t> required;
    std::uint64_t x = 1;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        required.push_back(1000000000 + (x >> 34));
    }
    const std::uint64_t candidate = 1;
    EXPECT_DEATH(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t{256} << 20;
            setrlimit(RLIMIT_AS, &limit);
            imd_free_txs_calculate_with_required_txs(&candidate, 1, required.data(),
                                                     required.size(), 0, ImdParams{1, 0, 0, 0});
        },
        "^memory allocation of [0-9]+ bytes failed\n$");
}

} // namespace
