// The search over many candidate orders: every order runs libimd's first-fit
// search, every result is validated, and the largest set wins.
// SPDX-License-Identifier: MIT
#pragma once

#include "orders.hpp"
#include "rules.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace imdplan {

struct PlanRequest {
    std::vector<Hz> candidates; // ascending, distinct, exclusions already taken out
    std::vector<Hz> locks;      // distinct and free of conflicts among themselves
    Rules rules;
    std::uint64_t orders = 64;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> count; // channels wanted, locks included
    unsigned jobs = 1;
};

struct OrderResult {
    std::vector<Hz> txs;     // the locks, then the candidates in the order accepted
    std::size_t dropped = 0; // candidates dropped because validation found a conflict
    double exposure = 0.0;   // totalExposure of txs, when scored
    bool scored = false;
};

struct PlanResult {
    std::vector<Hz> frequencies; // ascending
    std::uint64_t bestOrder = 0;
    std::size_t ascendingChannels = 0;
    double exposure = 0.0;
    std::uint64_t ordersRun = 0; // with a count reached: up to the first order that reached it
    std::size_t dropped = 0;     // in the best order
};

// One order: the search over the locks and then the candidates in that
// order, cut to `count` channels, validated; where validation finds a
// conflict, the candidate that completed it is dropped and the search runs
// again. `progress` (may be null) counts the candidates the search reports.
// Exposure is what breaks ties between equal sets, so it is worked out only
// with `scoreFrom` and only for a set at least as large as it says; a larger
// set raises it.
OrderResult runOrder(const PlanRequest& request, std::uint64_t index,
                     std::atomic<std::uint64_t>* progress, std::atomic<std::size_t>* scoreFrom);

// The same for candidates in an order of the caller's.
OrderResult searchOrder(const PlanRequest& request, const std::vector<Hz>& order,
                        std::atomic<std::uint64_t>* progress, std::atomic<std::size_t>* scoreFrom);

// All orders on request.jobs threads. The largest set wins; of equal sets the
// lowest exposure, then the lowest order number. With a count, the first
// order (by number) that reaches it wins, and orders after it are not run;
// when none reaches it, the largest set wins as without a count.
// Deterministic for a seed, whatever the number of threads. `onProgress`
// (may be empty) is called on the calling thread about ten times a second
// with the share of the work done, from 0 to 1.
PlanResult plan(const PlanRequest& request, const std::function<void(double)>& onProgress);

} // namespace imdplan
