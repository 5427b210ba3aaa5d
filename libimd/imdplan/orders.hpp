// The orders in which the search meets the candidates. First-fit keeps the
// earlier of two conflicting candidates, so the order decides how many fit.
// SPDX-License-Identifier: MIT
#pragma once

#include "frequency.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace imdplan {

// Order 0 is ascending, 1 descending, 2 centre-out; every later order is a
// local shuffle of the ascending order: each candidate moves by about
// `window` places at most (2, 4, ... 128 in turn), seeded by the seed and the
// order's number. Whole shuffles throw the dense low end of a band away and
// lose channels to ascending; local ones keep the packing and vary it.
struct OrderKind {
    std::string name;         // "ascending", "descending", "centre-out", "local shuffle"
    std::uint64_t window = 0; // local shuffles only
};

OrderKind orderKind(std::uint64_t index);

// The candidates (ascending) in the order of that number. Deterministic for a
// seed: the same on every platform and compiler.
std::vector<Hz> makeOrder(const std::vector<Hz>& ascending, std::uint64_t index,
                          std::uint64_t seed);

} // namespace imdplan
