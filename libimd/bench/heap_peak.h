#pragma once
// Peak heap use of one call: the benchmark replaces the C heap's entry points with thin
// forwards to glibc that, while a measurement is on, add up the usable size of every block
// taken and given back. The library's blocks come from malloc, so its calls are seen whole.
// Off, the forwards only cost a branch; measurements run outside the timed loops.

#include <cstddef>

namespace heappeak {

// False where the heap cannot be followed (a sanitizer's allocator replaces it).
bool available();

// Starts a measurement at the current heap level.
void start();

// Ends it: the highest level reached above the start, in bytes.
std::size_t stop();

} // namespace heappeak
