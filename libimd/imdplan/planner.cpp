// SPDX-License-Identifier: MIT
#include "planner.hpp"

#include "conflicts.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace imdplan {
namespace {

void countCandidate(std::uint64_t /*candidate*/, std::uint64_t /*index*/, void* userData) {
    static_cast<std::atomic<std::uint64_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}

// The position in `txs` of the transmitter whose arrival completed the
// conflict: the last one placed of the transmitter hit and those forming the
// product (or of the two overlapping ones).
std::size_t completingPosition(const std::vector<Hz>& txs, const ImdValidation& v) {
    auto positionOf = [&](Hz value) {
        return static_cast<std::size_t>(std::find(txs.begin(), txs.end(), value) - txs.begin());
    };
    const std::size_t hit = positionOf(v.tx);
    if (v.code == IMD_CHANNEL_OVERLAP)
        return std::max(hit, positionOf(v.other));
    const auto formation = earliestFormation(txs, kindOfCode(v.code), v.other);
    if (!formation)
        throw std::logic_error("validation reported a product that no transmitters form");
    return std::max(hit, *std::max_element(formation->begin(), formation->end()));
}

// One padded counter a worker, so that counting candidates costs no sharing.
struct alignas(64) Counter {
    std::atomic<std::uint64_t> value{0};
};

} // namespace

OrderResult runOrder(const PlanRequest& request, std::uint64_t index,
                     std::atomic<std::uint64_t>* progress, std::atomic<std::size_t>* scoreFrom) {
    return searchOrder(request, makeOrder(request.candidates, index, request.seed), progress,
                       scoreFrom);
}

OrderResult searchOrder(const PlanRequest& request, const std::vector<Hz>& order,
                        std::atomic<std::uint64_t>* progress, std::atomic<std::size_t>* scoreFrom) {
    const std::size_t locks = request.locks.size();
    std::vector<Hz> list = request.locks;
    list.insert(list.end(), order.begin(), order.end());
    const ImdParams params = request.rules.params();

    OrderResult result;
    for (;;) {
        // Locks first in the list: as they are free of conflicts among
        // themselves, the search accepts every one of them.
        Record record(imd_free_txs_calculate_with_cb(list.data(), list.size(), request.rules.width,
                                                     progress ? countCandidate : nullptr, progress,
                                                     params));
        result.txs = transmitters(record.get());
        if (result.txs.size() < locks ||
            !std::equal(request.locks.begin(), request.locks.end(), result.txs.begin()))
            throw std::logic_error("the search refused a locked frequency");
        const bool cut =
            request.count && result.txs.size() > std::max<std::size_t>(*request.count, locks);
        if (cut)
            result.txs.resize(std::max<std::size_t>(*request.count, locks));

        const ImdValidation v = validate(result.txs, request.rules);
        if (v.code == IMD_VALID) {
            if (scoreFrom && result.txs.size() >= scoreFrom->load()) {
                if (cut)
                    record = recordOf(result.txs, request.rules);
                result.exposure = totalExposure(result.txs, record.get());
                result.scored = true;
                for (std::size_t seen = scoreFrom->load();
                     seen < result.txs.size() &&
                     !scoreFrom->compare_exchange_weak(seen, result.txs.size());) {
                }
            }
            return result;
        }
        const std::size_t position = completingPosition(result.txs, v);
        if (position < locks)
            throw std::logic_error("the locked frequencies conflict among themselves");
        list.erase(std::find(list.begin() + static_cast<std::ptrdiff_t>(locks), list.end(),
                             result.txs[position]));
        ++result.dropped;
    }
}

namespace {

struct Candidate {
    std::uint64_t index = 0;
    OrderResult result;
};

// Whether a beats b as the plan: more channels, then less exposure, then the
// lower order number. Every set as large as the largest is scored, so
// exposure decides only between scored sets.
bool better(const Candidate& a, const Candidate& b) {
    if (a.result.txs.size() != b.result.txs.size())
        return a.result.txs.size() > b.result.txs.size();
    if (a.result.exposure != b.result.exposure)
        return a.result.exposure < b.result.exposure;
    return a.index < b.index;
}

// What each worker keeps: its best, and the first of its orders to reach the
// count. Memory does not grow with the number of orders.
struct WorkerBest {
    std::optional<Candidate> best;
    std::optional<Candidate> reaching;
};

} // namespace

PlanResult plan(const PlanRequest& request, const std::function<void(double)>& onProgress) {
    const std::uint64_t orders = std::max<std::uint64_t>(request.orders, 1);
    const unsigned workers =
        static_cast<unsigned>(std::clamp<std::uint64_t>(request.jobs, 1, orders));
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    std::vector<WorkerBest> kept(workers);
    std::size_t ascendingChannels = 0;
    std::atomic<std::uint64_t> nextIndex{0};
    std::atomic<std::uint64_t> firstReaching{kNone}; // lowest order number that reached count
    std::atomic<std::uint64_t> skippedWork{0};
    std::atomic<std::size_t> largest{0}; // sets this large or larger are scored for ties
    std::vector<Counter> counters(workers);

    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = workers;
    std::exception_ptr failure;

    const std::uint64_t workPerOrder = request.locks.size() + request.candidates.size();
    auto work = [&](unsigned worker) {
        try {
            for (;;) {
                const std::uint64_t index = nextIndex.fetch_add(1);
                if (index >= orders)
                    break;
                // An order after one that reached the count cannot win.
                if (index > firstReaching.load()) {
                    skippedWork.fetch_add(workPerOrder, std::memory_order_relaxed);
                    continue;
                }
                Candidate c{index,
                            runOrder(request, index, onProgress ? &counters[worker].value : nullptr,
                                     &largest)};
                if (index == 0)
                    ascendingChannels = c.result.txs.size();
                WorkerBest& k = kept[worker];
                if (request.count && c.result.txs.size() >= *request.count) {
                    std::uint64_t seen = firstReaching.load();
                    while (index < seen && !firstReaching.compare_exchange_weak(seen, index)) {
                    }
                    if (!k.reaching || index < k.reaching->index)
                        k.reaching = c;
                }
                if (!k.best || better(c, *k.best))
                    k.best = std::move(c);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            nextIndex.store(orders);
        }
        std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
    };

    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back(work, w);
    {
        const double total = static_cast<double>(orders) *
                             static_cast<double>(std::max<std::uint64_t>(workPerOrder, 1));
        std::unique_lock lock(mutex);
        while (
            !finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; }))
            if (onProgress) {
                std::uint64_t done = skippedWork.load(std::memory_order_relaxed);
                for (const Counter& c : counters)
                    done += c.value.load(std::memory_order_relaxed);
                lock.unlock();
                onProgress(std::min(1.0, static_cast<double>(done) / total));
                lock.lock();
            }
    }
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    if (onProgress)
        onProgress(1.0);

    // The first order (by number) that reached the count, or else the best.
    std::optional<Candidate> winner;
    for (WorkerBest& k : kept)
        if (k.reaching && (!winner || k.reaching->index < winner->index))
            winner = std::move(k.reaching);
    if (!winner)
        for (WorkerBest& k : kept)
            if (k.best && (!winner || better(*k.best, *winner)))
                winner = std::move(k.best);

    PlanResult plan;
    plan.frequencies = winner->result.txs;
    std::sort(plan.frequencies.begin(), plan.frequencies.end());
    plan.bestOrder = winner->index;
    plan.ascendingChannels = ascendingChannels;
    plan.exposure =
        winner->result.scored
            ? winner->result.exposure
            : totalExposure(winner->result.txs, recordOf(winner->result.txs, request.rules).get());
    plan.dropped = winner->result.dropped;
    // With a count, the orders up to the first that reached it decide the
    // plan; those run beside them are not counted, so the figure does not
    // depend on the timing of the threads.
    const bool reached = request.count && winner->result.txs.size() >= *request.count;
    plan.ordersRun = reached ? winner->index + 1 : orders;
    return plan;
}

} // namespace imdplan
