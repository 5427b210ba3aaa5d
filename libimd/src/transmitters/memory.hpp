// Heap allocation for every block the library owns or hands out.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imd {

// Writes "memory allocation of N bytes failed" to stderr and aborts. Exhausted
// memory is never reported to the caller, and no partial result escapes.
[[noreturn]] void allocationFailed(std::size_t bytes) noexcept;

// malloc that never returns null: on failure it ends the process as above.
void* checkedMalloc(std::size_t bytes) noexcept;
void checkedFree(void* block) noexcept;

// Standard allocator on top of checkedMalloc, so that containers inside the
// library abort with the same message instead of throwing std::bad_alloc.
template <class T> struct Allocator {
    using value_type = T;

    Allocator() noexcept = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) noexcept {
        if (n > SIZE_MAX / sizeof(T)) {
            allocationFailed(SIZE_MAX);
        }
        return static_cast<T*>(checkedMalloc(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { checkedFree(p); }

    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

template <class T> using Vec = std::vector<T, Allocator<T>>;

using Freq = std::uint64_t;
using FreqVec = Vec<Freq>;

// The pointer value handed out for an empty array: the alignment of a
// frequency, never dereferenced and never released.
inline Freq* emptyArrayPointer() noexcept {
    return reinterpret_cast<Freq*>(static_cast<std::uintptr_t>(alignof(Freq)));
}

} // namespace imd
