// Greedy first-fit search for an intermodulation-free set of transmitters.
// SPDX-License-Identifier: MIT
#pragma once

#include "imd.h"
#include "memory.hpp"

#include <cstdint>

// The search result behind the opaque C handle. Product sets are kept as
// sorted arrays of distinct values, one per kind; the transmitter list is in
// order of acceptance.
struct ImdFreeTxs {
    imd::FreqVec twoTxFifthOrder;
    imd::FreqVec twoTxThirdOrder;
    imd::FreqVec threeTxThirdOrder;
    imd::FreqVec txs;
};

namespace imd {

// The working storage of a search (search_workspace.hpp). Searches that run one after another
// can share one, so that the second finds its buffers already in place.
struct SearchWorkspace;

// Takes candidates in order and accepts each one that fits with the
// transmitters accepted before it.
ImdFreeTxs imdSearch(FreqSpan candidates, Freq channelWidth, const ImdParams& params);
ImdFreeTxs imdSearch(SearchWorkspace& workspace, FreqSpan candidates, Freq channelWidth,
                     const ImdParams& params);

// As imdSearch, calling progress(candidate, index, userData) before each candidate.
ImdFreeTxs imdSearchWithProgress(FreqSpan candidates, Freq channelWidth, const ImdParams& params,
                                 ProgressCallback progress, void* userData);

// Places every required frequency first without any test, then searches the
// candidates against them.
ImdFreeTxs imdSearchWithRequired(FreqSpan candidates, FreqSpan required, Freq channelWidth,
                                 const ImdParams& params);

} // namespace imd
