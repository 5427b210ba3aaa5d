// Conflicts of a transmitter list, with the transmitters that form the product.
// SPDX-License-Identifier: MIT
#pragma once

#include "rules.hpp"

#include <optional>
#include <vector>

namespace imdplan {

struct Conflict {
    std::uint32_t code = IMD_VALID; // libimd's validation code
    Hz tx = 0;                      // the transmitter that is hit (overlap: the earlier one)
    Hz other = 0;                   // overlap: the later transmitter; else the product
    std::vector<Hz> formedBy;       // the pair or triple that forms the product
};

// The product kind of a validation code 2 to 4.
ProductKind kindOfCode(std::uint32_t code);
std::uint32_t codeOfKind(ProductKind kind);

// Positions in `list` of a pair (kinds 2tx5, 2tx3) or triple (3tx3) that forms
// `product`: 3a - 2b, 2a - b or a + b - c, in the list's order of terms. Of
// several, the one complete earliest in the list (smallest last position).
std::optional<std::vector<std::size_t>> earliestFormation(const std::vector<Hz>& list,
                                                          ProductKind kind, Hz product);

// libimd's first conflict, with the transmitters that form the product; code
// IMD_VALID when there is none.
Conflict firstConflict(const std::vector<Hz>& list, const Rules& rules);

// Every conflict: all pairs closer than the channel rule allows, then every
// product of the list's product listings within its guard of a transmitter,
// kind by kind in validation's order, products ascending.
std::vector<Conflict> allConflicts(const std::vector<Hz>& list, const Rules& rules);

} // namespace imdplan
