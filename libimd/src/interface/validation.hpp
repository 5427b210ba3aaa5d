// Validation of any transmitter list against the channel rule and the guards.
// SPDX-License-Identifier: MIT
#pragma once

#include "imd.h"
#include "search.hpp"

namespace imd {

// The first conflict of the list: channel overlap first (the first pair in
// list order), then products of all pairs and triples by kind, fifth order,
// two-transmitter third order, three-transmitter third order.
ImdValidation validateTxs(FreqSpan txs, Freq channelWidth, const ImdParams& params);

} // namespace imd
