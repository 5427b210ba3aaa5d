// Heap allocation for every block the library owns or hands out.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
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

// The same blocks for buffers whose elements are always written before they are read: growing
// one leaves new elements of a trivial type as they are instead of filling them with zeros.
template <class T> struct BufferAllocator : Allocator<T> {
    template <class U> struct rebind { using other = BufferAllocator<U>; };

    BufferAllocator() noexcept = default;
    template <class U> BufferAllocator(const BufferAllocator<U>&) noexcept {}

    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
};

template <class T> using Buffer = std::vector<T, BufferAllocator<T>>;

using Freq = std::uint64_t;
using FreqVec = Vec<Freq>;

// A plain list of frequencies read during a call.
struct FreqSpan {
    const Freq* data = nullptr;
    std::uint64_t size = 0;

    const Freq* begin() const noexcept { return data; }
    const Freq* end() const noexcept { return data + size; }
};

// The lowest and highest frequency of some lists; lo > hi when they are empty.
struct FreqRange {
    Freq lo = UINT64_MAX;
    Freq hi = 0;

    bool empty() const noexcept { return lo > hi; }

    FreqRange& include(FreqSpan list) noexcept {
        for (Freq f : list) {
            lo = f < lo ? f : lo;
            hi = f > hi ? f : hi;
        }
        return *this;
    }
};

// The pointer value handed out for an empty array: the alignment of a
// frequency, never dereferenced and never released.
inline Freq* emptyArrayPointer() noexcept {
    return reinterpret_cast<Freq*>(static_cast<std::uintptr_t>(alignof(Freq)));
}

} // namespace imd
