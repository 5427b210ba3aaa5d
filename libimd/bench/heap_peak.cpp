/*
 * Follows the C heap by defining malloc, free and their relatives over glibc's, each passing its
 * work on to a __libc_ function. While g_on is set, taken adds a block's usable size to g_level
 * and lifts g_peak, and givenBack subtracts it; start zeroes both before switching on, and stop
 * returns the peak. Under a sanitizer or without glibc the second half is built instead, where
 * available is false and stop returns 0.
 */
#include "heap_peak.h"

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) ||                         \
    __has_feature(thread_sanitizer)
#define HEAP_PEAK_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
#define HEAP_PEAK_OFF 1
#endif

#ifndef HEAP_PEAK_OFF

#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> g_on{false};
std::atomic<long long> g_level{0};
std::atomic<long long> g_peak{0};

void taken(void* block) {
    if (block != nullptr && g_on.load(std::memory_order_relaxed)) {
        const long long level =
            g_level.fetch_add(static_cast<long long>(malloc_usable_size(block))) +
            static_cast<long long>(malloc_usable_size(block));
        long long peak = g_peak.load();
        // A failed exchange reloads peak, so the loop ends once this level is stored or another
        // thread has stored one at least as high.
        while (level > peak && !g_peak.compare_exchange_weak(peak, level)) {
        }
    }
}

void givenBack(void* block) {
    if (block != nullptr && g_on.load(std::memory_order_relaxed)) {
        g_level.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
    }
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    taken(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    taken(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // The size must be read while the block is still valid. If the call then fails with a nonzero
    // size, the old block lives on and is added back below.
    givenBack(block);
    void* moved = __libc_realloc(block, size);
    taken(moved != nullptr || size == 0 ? moved : block);
    return moved;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    taken(block);
    return block;
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    taken(block);
    return block;
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return 12; // ENOMEM
    }
    taken(block);
    *out = block;
    return 0;
}

void free(void* block) {
    givenBack(block);
    __libc_free(block);
}

} // extern "C"

namespace heappeak {

bool available() {
    return true;
}

void start() {
    g_level = 0;
    g_peak = 0;
    g_on = true;
}

std::size_t stop() {
    g_on = false;
    // Freeing blocks from before the start can take the level below zero, but the peak starts at 0
    // and only rises.
    return static_cast<std::size_t>(g_peak.load());
}

} // namespace heappeak

#else

namespace heappeak {

bool available() {
    return false;
}
void start() {}
std::size_t stop() {
    return 0;
}

} // namespace heappeak

#endif
