// Each workload runs twice: through the library's C interface and through the straightforward
// model (linear scans, n^4 ranking). Both run in the same process on the same inputs, so the
// speed-up printed at the end is measured side by side. Times are real time and the CPU time of
// the calling thread; on a shared machine the CPU time is the steadier figure, and the verdicts
// use it. Library runs also report page faults per call (getrusage of the calling thread, over
// the timed calls) and the peak heap of one call; the summary says whether library and model
// chose the same transmitters, and fits how the library's time grows with the number of
// candidates N and of transmitters n.

#include "heap_peak.h"
#include "imd_reference.h"
#include "workloads.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <imd.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

using imdbench::FreqList;

constexpr ImdParams kUhfParams{6, 89000, 49000, 99000};
constexpr ImdParams kDenseParams{3, 10000, 0, 0};
constexpr ImdParams kRasterThirdParams{3, 99000, 0, 0};
constexpr std::uint64_t kDenseWidth = 100000;

// Hands the model the same kind and guards as the library. Both sides of a workload must go
// through this, or the summary would compare answers to different questions.
imdref::Params refParams(const ImdParams& p) {
    return {p.kind, p.guard_1, p.guard_2, p.guard_3};
}

// Inputs are built once, on first use, outside every timed loop.
template <class Make> const FreqList& once(const Make& make) {
    // Each lambda has a type of its own, so each caller gets its own instance of this template and
    // with it its own list. Passing the same callable type from two places would make them share
    // whichever list was built first.
    static const FreqList list = make();
    return list;
}

const FreqList& uhf() {
    return once([] { return imdbench::uhfCandidates(); });
}
const FreqList& uhfShuffled() {
    return once([] { return imdbench::uhfShuffledCandidates(); });
}
const FreqList& dense() {
    return once([] { return imdbench::denseCandidates(); });
}
const FreqList& uhfRequired() {
    return once([] { return imdbench::uhfRequired(); });
}
// The counts 1001, 20001 and 100001 in these functions appear again in printSummary as the sizes
// of the growth fit. Change both together, or the slope is fitted over wrong sizes.
const FreqList& wide1k() {
    return once([] { return imdbench::wideCandidates(1001); });
}
const FreqList& wide1kShuffled() {
    return once([] { return imdbench::shuffled(imdbench::wideCandidates(1001), 0x5EED0011); });
}
const FreqList& wide20k() {
    return once([] { return imdbench::wideCandidates(20001); });
}
const FreqList& wide20kShuffled() {
    return once([] { return imdbench::shuffled(imdbench::wideCandidates(20001), 0x5EED0012); });
}
const FreqList& wide100k() {
    return once([] { return imdbench::wideCandidates(100001); });
}
const FreqList& wide100kShuffled() {
    return once([] { return imdbench::shuffled(imdbench::wideCandidates(100001), 0x5EED0013); });
}
// The count is a template argument, not a parameter, so that every size is a plain function
// without arguments, as the pointers in SearchInput require.
template <std::uint64_t Count> const FreqList& raster() {
    return once([] { return imdbench::rasterCandidates(Count); });
}
template <std::uint64_t Count> const FreqList& rasterRequired() {
    return once([] { return imdbench::rasterRequired(Count); });
}

// Stands for "no required transmitters": librarySearch sees the empty list and takes the entry
// point without them, while the model takes the empty list as it is.
const FreqList& none() {
    static const FreqList list;
    return list;
}

// The uhf_search result, computed by the model so that the validation and ranking workloads do
// not depend on the library being right.
const imdref::ImdFreeTxs& uhfResult() {
    static const imdref::ImdFreeTxs result =
        imdref::imd_search(uhf(), imdbench::kUhfWidth, refParams(kUhfParams));
    return result;
}

// The first call may run the whole model search through uhfResult, so callers fetch the lists
// before their timed loop.
const std::vector<FreqList>& variants() {
    static const std::vector<FreqList> lists = imdbench::validationVariants(uhfResult().txs);
    return lists;
}

// What each run produced, by run name, for the comparison in the summary.
std::map<std::string, FreqList>& outcomes() {
    static std::map<std::string, FreqList> map;
    return map;
}

// The count covers the thread's whole life, so only the difference of two readings means anything.
// Minor faults (no disk access) and major ones are added together.
long faultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Page faults per call over the timed loop, and the heap peak of one more call, untimed.
class LibraryCounters {
public:
    // Takes the first fault reading, so it must be created after the inputs are built and directly
    // before the timed loop. Anything touched in between would be charged to the library.
    explicit LibraryCounters(benchmark::State& state) : m_state(state), m_start(faultsSoFar()) {}

    template <class Call> void finish(const Call& call) {
        // Read before the extra call below, whose faults do not belong to the timed loop. With 30
        // faults over 10 iterations the counter shows 3; the max keeps the division defined when
        // no iteration ran.
        const long faults = faultsSoFar() - m_start;
        m_state.counters["faults"] =
            static_cast<double>(faults) /
            static_cast<double>(std::max<benchmark::IterationCount>(m_state.iterations(), 1));
        heappeak::start();
        // Runs even where the heap cannot be followed, because callers also use this call to
        // collect the result they compare.
        call();
        const std::size_t peak = heappeak::stop();
        // A peak of 0 from a build that cannot measure would meet every limit. Leaving the counter
        // out makes printLine read -1 instead, which fails a workload that has a peak limit.
        if (heappeak::available()) {
            m_state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
        }
    }

private:
    benchmark::State& m_state;
    long m_start;
};

// The copy has to be made before the slice's owner is freed. An empty slice is handled apart so
// that its pointer is never used.
FreqList copyOut(const TxSlice& s) {
    return s.len == 0 ? FreqList{} : FreqList(s.ptr, s.ptr + s.len);
}

// Holds functions rather than lists, so describing a workload builds nothing: a list is made when
// a run first asks for it, and a run that is filtered out costs no time or memory.
struct SearchInput {
    const FreqList& (*candidates)();
    const FreqList& (*required)();
    std::uint64_t width;
    ImdParams params;
};

// The caller owns the result and must release it with imd_free_txs_free.
ImdFreeTxs* librarySearch(const SearchInput& in) {
    const FreqList& c = in.candidates();
    const FreqList& r = in.required();
    if (r.empty()) {
        return imd_free_txs_calculate(c.data(), c.size(), in.width, in.params);
    }
    return imd_free_txs_calculate_with_required_txs(c.data(), c.size(), r.data(), r.size(),
                                                    in.width, in.params);
}

void searchLibrary(benchmark::State& state, const std::string& key, const SearchInput& in) {
    // Called only to have both lists built now. Otherwise the first iteration would pay for them
    // in time and in page faults.
    in.candidates();
    in.required();
    LibraryCounters counters(state);
    for (auto _ : state) {
        ImdFreeTxs* r = librarySearch(in);
        benchmark::DoNotOptimize(r);
        // Freeing is part of the timed call, and it keeps the results of many iterations from
        // piling up in memory.
        imd_free_txs_free(r);
    }
    FreqList txs;
    // One more search, untimed, serves two ends: its heap peak is measured and its transmitters
    // are kept for the comparison.
    counters.finish([&] {
        ImdFreeTxs* r = librarySearch(in);
        txs = copyOut(imd_free_txs_txs(r));
        imd_free_txs_free(r);
    });
    state.counters["txs"] = static_cast<double>(txs.size());
    // The move empties txs, so its size has to be counted first.
    outcomes()[key] = std::move(txs);
}

void searchReference(benchmark::State& state, const std::string& key, const SearchInput& in) {
    const FreqList& c = in.candidates();
    const FreqList& req = in.required();
    imdref::ImdFreeTxs r;
    for (auto _ : state) {
        // The last iteration's result is kept for the comparison, so no extra model call is
        // needed; that matters where a single call is slow.
        r = imdref::imd_search_with_required(c, req, in.width, refParams(in.params));
    }
    state.counters["txs"] = static_cast<double>(r.txs.size());
    outcomes()[key] = r.txs;
}

// The planner's three levels, each sorted (the order within equal scores is free), one after
// the other.
FreqList levels(FreqList lenient, FreqList moderate, FreqList strictest) {
    FreqList out;
    for (FreqList* level : {&lenient, &moderate, &strictest}) {
        std::sort(level->begin(), level->end());
        out.insert(out.end(), level->begin(), level->end());
        // The 0 closes a level, so that the same transmitters split differently do not compare
        // equal. Levels {5,3}, {} and {7} give 3 5 0 0 7 0, but {3}, {5} and {7} give 3 0 5 0 7 0.
        out.push_back(0);
    }
    return out;
}

void planLibrary(benchmark::State& state, const std::string& key, const FreqList& (*candidates)()) {
    const FreqList& c = candidates();
    LibraryCounters counters(state);
    for (auto _ : state) {
        SmartImdFreeTxs* r = smart_imd_free_txs_calculate(c.data(), c.size(), imdbench::kUhfWidth);
        benchmark::DoNotOptimize(r);
        smart_imd_free_txs_free(r);
    }
    FreqList result;
    std::uint64_t strictest = 0;
    counters.finish([&] {
        SmartImdFreeTxs* r = smart_imd_free_txs_calculate(c.data(), c.size(), imdbench::kUhfWidth);
        // Kept apart because levels joins the three lists into one, from which the length of the
        // last can no longer be read directly.
        strictest = smart_imd_free_txs_ranked_strictest_txs_len(r);
        result = levels(copyOut(smart_imd_free_txs_ranked_lenient_txs(r)),
                        copyOut(smart_imd_free_txs_ranked_moderate_txs(r)),
                        copyOut(smart_imd_free_txs_ranked_strictest_txs(r)));
        smart_imd_free_txs_free(r);
    });
    state.counters["strictest"] = static_cast<double>(strictest);
    outcomes()[key] = std::move(result);
}

void planReference(benchmark::State& state, const std::string& key,
                   const FreqList& (*candidates)()) {
    const FreqList& c = candidates();
    imdref::SmartImdFreeTxs r;
    for (auto _ : state) {
        r = imdref::smart_calculate(c, imdbench::kUhfWidth);
    }
    state.counters["strictest"] = static_cast<double>(r.ranked_strictest.size());
    outcomes()[key] = levels(r.ranked_lenient, r.ranked_moderate, r.ranked_strictest);
}

void validateLibrary(benchmark::State& state, const std::string& key) {
    const std::vector<FreqList>& lists = variants();
    // Holds one result code per list, not frequencies; using the same type lets the codes go into
    // outcomes and be compared like any other result. Sized here so that the timed loop does not
    // grow it.
    FreqList codes(lists.size());
    LibraryCounters counters(state);
    for (auto _ : state) {
        // One iteration checks every list, so time and faults are per pass over the whole set, not
        // per list.
        for (std::size_t i = 0; i < lists.size(); ++i) {
            codes[i] = validate_imd_free_txs(lists[i].data(), lists[i].size(), imdbench::kUhfWidth,
                                             kUhfParams)
                           .code;
        }
    }
    counters.finish([&] {
        for (const FreqList& l : lists) {
            benchmark::DoNotOptimize(
                validate_imd_free_txs(l.data(), l.size(), imdbench::kUhfWidth, kUhfParams));
        }
    });
    // Code 0 counts as valid and everything else as invalid: with 100 lists and 40 zeros the
    // counter shows 60. It must be computed before codes is moved away below.
    state.counters["invalid"] = static_cast<double>(
        lists.size() - static_cast<std::size_t>(std::count(codes.begin(), codes.end(), 0u)));
    outcomes()[key] = std::move(codes);
}

void validateReference(benchmark::State& state, const std::string& key) {
    const std::vector<FreqList>& lists = variants();
    FreqList codes(lists.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < lists.size(); ++i) {
            codes[i] = imdref::validate(lists[i], imdbench::kUhfWidth, refParams(kUhfParams)).code;
        }
    }
    state.counters["invalid"] = static_cast<double>(
        lists.size() - static_cast<std::size_t>(std::count(codes.begin(), codes.end(), 0u)));
    outcomes()[key] = std::move(codes);
}

// 100 rankings of the uhf_search result. The order within equal rounded scores may differ with
// the summation order, so the lists are compared as sets here; the differential tests check
// the order.
void rankLibrary(benchmark::State& state, const std::string& key) {
    // The search is only preparation. It comes before the counters are created, so neither its
    // time nor its faults are charged to the rankings.
    ImdFreeTxs* r =
        imd_free_txs_calculate(uhf().data(), uhf().size(), imdbench::kUhfWidth, kUhfParams);
    LibraryCounters counters(state);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const TxSlice ranked = imd_free_txs_ranked_txs(r);
            benchmark::DoNotOptimize(ranked.ptr);
            // Each ranking is a block of its own that the caller gives back with its length,
            // unlike the slice from imd_free_txs_txs, which searchLibrary leaves to the result.
            ranked_txs_free(ranked.ptr, ranked.len);
        }
    }
    FreqList ranked;
    counters.finish([&] {
        const TxSlice s = imd_free_txs_ranked_txs(r);
        ranked = copyOut(s);
        ranked_txs_free(s.ptr, s.len);
    });
    // Only after finish, which ranks this result once more.
    imd_free_txs_free(r);
    std::sort(ranked.begin(), ranked.end());
    outcomes()[key] = std::move(ranked);
}

void rankReference(benchmark::State& state, const std::string& key) {
    // The model ranks its own search result and the library ranks the library's, so the two can
    // only match if both searches chose the same transmitters.
    const imdref::ImdFreeTxs& r = uhfResult();
    FreqList ranked;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // 100 rankings per iteration, as in rankLibrary. The two counts must stay equal, or
            // the speed-up is off by their ratio.
            ranked = imdref::ranked_txs(r);
            benchmark::DoNotOptimize(ranked.data());
        }
    }
    std::sort(ranked.begin(), ranked.end());
    outcomes()[key] = std::move(ranked);
}

using Run = std::function<void(benchmark::State&, const std::string&)>;

// A workload: its library and model runs and what the library must reach. A workload without
// a model run only feeds the growth fits.
struct Workload {
    // Also the stem of the keys: "/library" and "/reference" are appended to it for the registered
    // runs, the outcomes and the summary's lookups, so it must be unique. The fields are filled by
    // position below, so a new one must be added at every place that builds a Workload.
    std::string name;
    double minRatio;  // required speed-up over the model (CPU time), 0: none
    double maxCpuMs;  // 0: no limit
    // Here -1 and not 0 means no limit, since 0 faults is a limit one could ask for.
    double maxFaults; // page faults per call, < 0: no limit
    double maxPeakMb; // 0: no limit
    Run library;
    Run reference;      // empty: none
    bool slowReference; // one model call only
};

// Sets only the speed-up; other limits are added through list.back() afterwards. The lambdas copy
// the input, which is just pointers and numbers, because they run long after this function has
// returned.
Workload search(std::string name, double minRatio, SearchInput in, bool slow = false) {
    return {std::move(name),
            minRatio,
            0,
            -1,
            0,
            [in](benchmark::State& s, const std::string& key) { searchLibrary(s, key, in); },
            [in](benchmark::State& s, const std::string& key) { searchReference(s, key, in); },
            slow};
}

Workload libraryOnly(std::string name, SearchInput in) {
    return {std::move(name),
            0,
            0,
            -1,
            0,
            [in](benchmark::State& s, const std::string& key) { searchLibrary(s, key, in); },
            Run{},
            false};
}

std::vector<Workload> workloads() {
    const SearchInput uhfSearch{uhf, none, imdbench::kUhfWidth, kUhfParams};
    const SearchInput uhfShuffledSearch{uhfShuffled, none, imdbench::kUhfWidth, kUhfParams};
    const auto wide = [](const FreqList& (*c)()) {
        return SearchInput{c, none, imdbench::kUhfWidth, kUhfParams};
    };
    const auto rasterThird = [](const FreqList& (*c)()) {
        return SearchInput{c, none, imdbench::kUhfWidth, kRasterThirdParams};
    };
    // The candidates stay the same 1,001 throughout, so between these workloads only the number of
    // required transmitters changes.
    const auto withRequired = [](const FreqList& (*r)()) {
        return SearchInput{wide1k, r, imdbench::kUhfWidth, kUhfParams};
    };

    std::vector<Workload> list;
    // The UHF band of 5,521 candidates in either order: at most 0.5 ms and 10 page faults.
    list.push_back(search("uhf_search", 100, uhfSearch));
    // back() is the workload just pushed, so limits must directly follow their own push_back; a
    // line inserted between them would take the limits over.
    list.back().maxCpuMs = 0.5;
    list.back().maxFaults = 10;
    list.push_back(search("uhf_search_shuffled", 100, uhfShuffledSearch));
    list.back().maxCpuMs = 0.5;
    list.back().maxFaults = 10;
    list.push_back(search("search_1k", 50, wide(wide1k)));
    list.push_back(search("search_1k_shuffled", 50, wide(wide1kShuffled)));
    list.push_back(search("search_20k", 100, wide(wide20k)));
    list.push_back(search("search_20k_shuffled", 100, wide(wide20kShuffled)));
    list.push_back(search("search_100k", 100, wide(wide100k), true));
    list.push_back(search("search_100k_shuffled", 100, wide(wide100kShuffled), true));
    // Has a model run and a row in the table, and is also the largest point of the raster growth
    // fit, whose smaller points are pushed at the end.
    list.push_back(search("raster_third_100k", 100, rasterThird(raster<100000>), true));
    list.push_back(search("required_100", 100, withRequired(rasterRequired<100>), true));
    list.push_back(search("required_200", 100, withRequired(rasterRequired<200>), true));
    list.push_back(search("required_400", 100, withRequired(rasterRequired<400>), true));
    list.back().maxCpuMs = 300;
    list.back().maxPeakMb = 20;
    list.push_back(search("required_uhf", 50, {uhf, uhfRequired, imdbench::kUhfWidth, kUhfParams}));
    list.push_back(search("dense_third", 100, {dense, none, kDenseWidth, kDenseParams}, true));

    // The planner takes no parameters beyond candidates and width, so its workloads carry a bare
    // list function instead of a SearchInput.
    const auto plan = [](std::string name, double minRatio, const FreqList& (*c)(), bool slow) {
        return Workload{
            std::move(name),
            minRatio,
            0,
            -1,
            0,
            [c](benchmark::State& s, const std::string& key) { planLibrary(s, key, c); },
            [c](benchmark::State& s, const std::string& key) { planReference(s, key, c); },
            slow};
    };
    list.push_back(plan("uhf_plan", 20, uhf, false));
    list.push_back(plan("plan_20k", 50, wide20k, true));
    list.push_back({"validate_100", 3, 0, -1, 0, validateLibrary, validateReference, false});
    list.push_back({"rank_uhf", 10, 0, -1, 0, rankLibrary, rankReference, false});

    // Growth with the number of transmitters at a fixed spacing: the raster band widens with N.
    list.push_back(libraryOnly("raster_third_12k", rasterThird(raster<12500>)));
    list.push_back(libraryOnly("raster_third_25k", rasterThird(raster<25000>)));
    list.push_back(libraryOnly("raster_third_50k", rasterThird(raster<50000>)));
    return list;
}

// Console output as usual, plus every run's times and counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(std::vector<Workload> workloads)
        : ConsoleReporter(OO_Tabular), m_workloads(std::move(workloads)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // Inside this class Run is the benchmark library's record of a finished run, inherited
        // from the reporter, and hides the function type of that name above.
        for (const Run& run : runs) {
            // Averages and other aggregates are left out, as are runs that failed. When runs are
            // repeated, each repetition overwrites the one before.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The function name is the name given at registration. The full name would have a
                // suffix for runs with a fixed iteration count, and the lookup of slow model runs
                // would miss.
                Measured& m = m_runs[run.run_name.function_name];
                // Time per iteration in the run's own unit, which main sets to milliseconds; the
                // limits and the table rely on that.
                m.real = run.GetAdjustedRealTime();
                m.cpu = run.GetAdjustedCPUTime();
                for (const auto& [name, counter] : run.counters) {
                    m.counters[name] = counter.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\nms per call; speed-ups are model / library; faults and peak per library "
                    "call; verdicts on CPU time\n");
        std::printf("%-21s %10s %10s %8s %10s %10s %8s %7s %8s %5s  %s\n", "workload", "lib cpu",
                    "ref cpu", "cpu x", "lib real", "ref real", "real x", "faults", "peak MB",
                    "same", "required");
        for (const Workload& w : m_workloads) {
            const Measured* lib = find(w.name + "/library");
            const Measured* ref = find(w.name + "/reference");
            // Happens for workloads without a model run and for those the command line filtered
            // out.
            if (lib == nullptr || ref == nullptr) {
                continue;
            }
            printLine(w, *lib, *ref);
        }
        std::printf("\n");
        printSlope("N, ascending (search_1k, _20k, _100k)", "candidates",
                   {{"search_1k", 1001}, {"search_20k", 20001}, {"search_100k", 100001}});
        printSlope("N, shuffled (search_1k, _20k, _100k)", "candidates",
                   {{"search_1k_shuffled", 1001},
                    {"search_20k_shuffled", 20001},
                    {"search_100k_shuffled", 100001}});
        // Size 0 tells printSlope to take the number of transmitters the run found, as that number
        // is a result and not known here.
        printSlope("n, kind 3 on the raster (raster_third_12k ... _100k)", "txs",
                   {{"raster_third_12k", 0},
                    {"raster_third_25k", 0},
                    {"raster_third_50k", 0},
                    {"raster_third_100k", 0}});
        printSlope("n, required + 1,001 candidates (required_100, _200, _400)", "txs",
                   {{"required_100", 0}, {"required_200", 0}, {"required_400", 0}});
    }

private:
    struct Measured {
        double real = 0;
        double cpu = 0;
        std::map<std::string, double> counters;
    };

    const Measured* find(const std::string& name) const {
        const auto it = m_runs.find(name);
        return it == m_runs.end() ? nullptr : &it->second;
    }

    static double counter(const Measured& m, const char* name, double otherwise) {
        const auto it = m.counters.find(name);
        return it == m.counters.end() ? otherwise : it->second;
    }

    static void printLine(const Workload& w, const Measured& lib, const Measured& ref) {
        // A model time of 50 ms against 0.4 ms for the library gives 125, which meets a required
        // 100.
        const double cpuX = ref.cpu / lib.cpu;
        const double realX = ref.real / lib.real;
        const double faults = counter(lib, "faults", -1);
        const double peak = counter(lib, "peak_MB", -1);
        const auto libOut = outcomes().find(w.name + "/library");
        const auto refOut = outcomes().find(w.name + "/reference");
        // A missing outcome on either side counts as different, not as equal.
        const bool same = libOut != outcomes().end() && refOut != outcomes().end() &&
                          libOut->second == refOut->second;

        std::string required;
        // Starts from the comparison, so a library run that is fast enough but chose differently
        // still ends as "below".
        bool ok = same;
        // Adds a limit to the printed list whether it is met or not, and lets one miss settle the
        // verdict. uhf_search prints "100x, <= 0.5 ms, <= 10 faults".
        auto demand = [&](bool met, const std::string& text) {
            required += (required.empty() ? "" : ", ") + text;
            ok = ok && met;
        };
        char text[64];
        if (w.minRatio > 0) {
            std::snprintf(text, sizeof text, "%.0fx", w.minRatio);
            demand(cpuX >= w.minRatio, text);
        }
        if (w.maxCpuMs > 0) {
            std::snprintf(text, sizeof text, "<= %g ms", w.maxCpuMs);
            demand(lib.cpu <= w.maxCpuMs, text);
        }
        if (w.maxFaults >= 0) {
            std::snprintf(text, sizeof text, "<= %g faults", w.maxFaults);
            // A counter that was never recorded arrives as -1. Without the first test it would
            // pass as being under the limit.
            demand(faults >= 0 && faults <= w.maxFaults, text);
        }
        if (w.maxPeakMb > 0) {
            std::snprintf(text, sizeof text, "<= %g MB", w.maxPeakMb);
            demand(peak >= 0 && peak <= w.maxPeakMb, text);
        }
        std::printf("%-21s %10.3f %10.3f %7.1fx %10.3f %10.3f %7.1fx %7.1f %8.2f %5s  %s: %s\n",
                    w.name.c_str(), lib.cpu, ref.cpu, cpuX, lib.real, ref.real, realX, faults, peak,
                    same ? "yes" : "NO", required.c_str(), ok ? "ok" : "below");
    }

    // Least-squares slope of log(library CPU time) over log(size). size 0: the run's "txs".
    void printSlope(const char* what, const char* unit,
                    const std::vector<std::pair<std::string, double>>& points) const {
        std::vector<std::pair<double, double>> xy;
        std::string detail;
        for (const auto& [name, size] : points) {
            const Measured* m = find(name + "/library");
            if (m == nullptr) {
                continue;
            }
            const double x = size > 0 ? size : counter(*m, "txs", 0);
            // The logarithm needs positive values; a run that found no transmitters is left out of
            // the fit.
            if (x <= 0 || m->cpu <= 0) {
                continue;
            }
            // Growth like size to the power b is a straight line of slope b on these axes, so the
            // slope reads as the exponent: near 1 is linear, near 2 quadratic.
            xy.emplace_back(std::log(x), std::log(m->cpu));
            char text[96];
            std::snprintf(text, sizeof text, "%s%.0f %s: %.3f ms", detail.empty() ? "" : "; ", x,
                          unit, m->cpu);
            detail += text;
        }
        // One point has no slope, so after a filtered run the line is left out altogether.
        if (xy.size() < 2) {
            return;
        }
        double mx = 0;
        double my = 0;
        for (const auto& [x, y] : xy) {
            mx += x;
            my += y;
        }
        mx /= static_cast<double>(xy.size());
        my /= static_cast<double>(xy.size());
        double sxy = 0;
        double sxx = 0;
        for (const auto& [x, y] : xy) {
            // For 1 ms at size 1,000 and 100 ms at 10,000, x lies 1.151 and y 2.303 either side of
            // its mean. That makes sxy 5.30 and sxx 2.65, a slope of 2.00.
            sxy += (x - mx) * (y - my);
            sxx += (x - mx) * (x - mx);
        }
        std::printf("log-log slope of library CPU time over %s: %.2f (%s)\n", what, sxy / sxx,
                    detail.c_str());
    }

    std::vector<Workload> m_workloads;
    std::map<std::string, Measured> m_runs;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<Workload> list = workloads();
    for (const Workload& w : list) {
        const std::string lib = w.name + "/library";
        // The lambda holds copies of the function and the name: it runs only after this loop, when
        // lib is gone and list has been moved into the reporter.
        benchmark::RegisterBenchmark(lib.c_str(), [run = w.library, lib](benchmark::State& s) {
            run(s, lib);
        })->Unit(benchmark::kMillisecond);
        if (w.reference) {
            const std::string ref = w.name + "/reference";
            auto* b = benchmark::RegisterBenchmark(ref.c_str(), [run = w.reference,
                                                                 ref](benchmark::State& s) {
                          run(s, ref);
                      })->Unit(benchmark::kMillisecond);
            // Fixes the count at one, so that the benchmark library does not repeat a long model
            // call to reach its minimum time.
            if (w.slowReference) {
                b->Iterations(1);
            }
        }
    }
    // Takes the options it knows out of argv; whatever is left is reported as an error below,
    // before any time is spent on runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Moves the list, so it has to come after the registration loop.
    SummaryReporter reporter(std::move(list));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
