// SPDX-License-Identifier: MIT
#include "memory.hpp"

#include <cstdio>
#include <cstdlib>

namespace imd {

void allocationFailed(std::size_t bytes) noexcept {
    std::fprintf(stderr, "memory allocation of %zu bytes failed\n", bytes);
    std::abort();
}

void* checkedMalloc(std::size_t bytes) noexcept {
    // malloc(0) may legally return null; ask for one byte so that null always
    // means exhausted memory.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        allocationFailed(bytes);
    }
    return block;
}

void checkedFree(void* block) noexcept {
    std::free(block);
}

} // namespace imd
