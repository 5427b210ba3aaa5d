// SPDX-License-Identifier: MIT
#include "search.hpp"

#include "products.hpp"
#include "raster.hpp"
#include "search_workspace.hpp"

#include <algorithm>
#include <optional>

namespace imd {
namespace {

// Limits of the raster form of the tests: at most this many positions between the lowest and
// the highest frequency (and at most 64 per frequency given, but always 2^16), and at most
// kMaxBitReach positions within a guard, so that every test reads a few words.
constexpr std::int64_t kMaxRasterPositions = std::int64_t{1} << 22;
constexpr std::int64_t kMinRasterPositions = std::int64_t{1} << 16;

// The raster on which the search can run its tests as bits, or step 0 when it runs them on
// frequencies (RasterTests says when the two agree).
Raster rasterFor(const KindGuards& guards, FreqSpan candidates, FreqSpan required,
                 FreqRange range) {
    const std::optional<Freq> enabled[] = {guards.fifth, guards.third, guards.threeTx};
    Freq widestGuard = 0;
    bool any = false;
    for (const std::optional<Freq>& g : enabled) {
        if (g) {
            any = true;
            widestGuard = std::max(widestGuard, *g);
        }
    }
    if (!any) {
        return {}; // only the channel test: nothing to gain
    }
    const std::uint64_t count = candidates.size + required.size;
    const std::int64_t limit =
        count >= static_cast<std::uint64_t>(kMaxRasterPositions / 64)
            ? kMaxRasterPositions
            : std::max(kMinRasterPositions, static_cast<std::int64_t>(count) * 64);
    const Raster raster = findRaster(candidates, required, range, limit);
    if (raster.step == 0) {
        return raster;
    }
    const Wide top = wide(raster.base) + Wide{raster.last} * wide(raster.step);
    if (top > wide(kMaxFreq / 3) || raster.base <= widestGuard ||
        raster.reach(widestGuard) > kMaxBitReach) {
        return {};
    }
    return raster;
}

template <class Tests> class Searcher {
public:
    Searcher(Tests& tests, FreqVec& values) : m_tests(tests), m_values(values) { m_values.clear(); }

    bool accept(Freq f) const {
        return !m_tests.channelHit(f, m_values) && !m_tests.existingHit(f) &&
               !m_tests.newProductHit(f, m_values);
    }

    // Appends f to the list and records its products with the list.
    void add(Freq f) {
        m_result.txs.push_back(f);
        auto pos = std::lower_bound(m_values.begin(), m_values.end(), f);
        if (pos != m_values.end() && *pos == f) {
            return;
        }
        m_tests.record(f, m_values);
        m_values.insert(pos, f);
    }

    ImdFreeTxs finish() {
        m_tests.finish(m_result);
        return std::move(m_result);
    }

private:
    Tests& m_tests;
    FreqVec& m_values;
    ImdFreeTxs m_result;
};

template <class Tests, class BeforeEach>
ImdFreeTxs run(Tests& tests, SearchWorkspace& workspace, FreqSpan candidates, FreqSpan required,
               BeforeEach& beforeEach) {
    Searcher<Tests> searcher(tests, workspace.values);
    for (Freq r : required) {
        searcher.add(r);
    }
    std::uint64_t index = 0;
    for (Freq f : candidates) {
        beforeEach(f, index++);
        if (searcher.accept(f)) {
            searcher.add(f);
        }
    }
    return searcher.finish();
}

template <class BeforeEach>
ImdFreeTxs search(SearchWorkspace& workspace, FreqSpan candidates, FreqSpan required,
                  Freq channelWidth, const ImdParams& params, BeforeEach&& beforeEach) {
    const KindGuards guards(params);
    const FreqRange candidateRange = FreqRange{}.include(candidates);
    const Raster raster =
        rasterFor(guards, candidates, required, FreqRange{candidateRange}.include(required));
    if (raster.step != 0) {
        workspace.raster.start(raster, guards, channelWidth >> 1, candidateRange);
        return run(workspace.raster, workspace, candidates, required, beforeEach);
    }
    workspace.general.start(guards, channelWidth >> 1, candidates.size, candidateRange);
    return run(workspace.general, workspace, candidates, required, beforeEach);
}

void silently(Freq, std::uint64_t) {}

} // namespace

ImdFreeTxs imdSearch(FreqSpan candidates, Freq channelWidth, const ImdParams& params) {
    SearchWorkspace workspace;
    return imdSearch(workspace, candidates, channelWidth, params);
}

ImdFreeTxs imdSearch(SearchWorkspace& workspace, FreqSpan candidates, Freq channelWidth,
                     const ImdParams& params) {
    return search(workspace, candidates, FreqSpan{}, channelWidth, params, silently);
}

ImdFreeTxs imdSearchWithProgress(FreqSpan candidates, Freq channelWidth, const ImdParams& params,
                                 ProgressCallback progress, void* userData) {
    SearchWorkspace workspace;
    return search(
        workspace, candidates, FreqSpan{}, channelWidth, params,
        [progress, userData](Freq f, std::uint64_t index) { progress(f, index, userData); });
}

ImdFreeTxs imdSearchWithRequired(FreqSpan candidates, FreqSpan required, Freq channelWidth,
                                 const ImdParams& params) {
    SearchWorkspace workspace;
    return search(workspace, candidates, required, channelWidth, params, silently);
}

} // namespace imd
