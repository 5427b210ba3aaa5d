// Each workload runs twice: through the library's C interface and through the straightforward
// model (linear scans, n^4 ranking). Both run in the same process on the same inputs, so the
// speed-up printed at the end is measured side by side.

#include "imd_reference.h"
#include "workloads.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <imd.h>
#include <map>
#include <string>
#include <vector>

namespace {

using imdbench::FreqList;

constexpr ImdParams kUhfParams{6, 89000, 49000, 99000};
constexpr imdref::Params kUhfRefParams{6, 89000, 49000, 99000};
constexpr ImdParams kDenseParams{3, 10000, 0, 0};
constexpr imdref::Params kDenseRefParams{3, 10000, 0, 0};
constexpr std::uint64_t kDenseWidth = 100000;

const FreqList& uhf() {
    static const FreqList list = imdbench::uhfCandidates();
    return list;
}

const FreqList& uhfShuffled() {
    static const FreqList list = imdbench::uhfShuffledCandidates();
    return list;
}

const FreqList& dense() {
    static const FreqList list = imdbench::denseCandidates();
    return list;
}

const FreqList& required() {
    static const FreqList list = imdbench::uhfRequired();
    return list;
}

// The uhf_search result, computed by the model so that the validation and ranking workloads do
// not depend on the library being right.
const imdref::ImdFreeTxs& uhfResult() {
    static const imdref::ImdFreeTxs result =
        imdref::imd_search(uhf(), imdbench::kUhfWidth, kUhfRefParams);
    return result;
}

const std::vector<FreqList>& variants() {
    static const std::vector<FreqList> lists = imdbench::validationVariants(uhfResult().txs);
    return lists;
}

void searchLibrary(benchmark::State& state, const FreqList& candidates, std::uint64_t width,
                   ImdParams params) {
    std::uint64_t txs = 0;
    for (auto _ : state) {
        ImdFreeTxs* r = imd_free_txs_calculate(candidates.data(), candidates.size(), width, params);
        txs = imd_free_txs_txs_len(r);
        imd_free_txs_free(r);
    }
    state.counters["txs"] = static_cast<double>(txs);
}

void searchReference(benchmark::State& state, const FreqList& candidates, std::uint64_t width,
                     const imdref::Params& params) {
    std::size_t txs = 0;
    for (auto _ : state) {
        const imdref::ImdFreeTxs r = imdref::imd_search(candidates, width, params);
        txs = r.txs.size();
    }
    state.counters["txs"] = static_cast<double>(txs);
}

void uhf_search_library(benchmark::State& s) {
    searchLibrary(s, uhf(), imdbench::kUhfWidth, kUhfParams);
}
void uhf_search_reference(benchmark::State& s) {
    searchReference(s, uhf(), imdbench::kUhfWidth, kUhfRefParams);
}
void uhf_search_shuffled_library(benchmark::State& s) {
    searchLibrary(s, uhfShuffled(), imdbench::kUhfWidth, kUhfParams);
}
void uhf_search_shuffled_reference(benchmark::State& s) {
    searchReference(s, uhfShuffled(), imdbench::kUhfWidth, kUhfRefParams);
}
void dense_third_library(benchmark::State& s) {
    searchLibrary(s, dense(), kDenseWidth, kDenseParams);
}
void dense_third_reference(benchmark::State& s) {
    searchReference(s, dense(), kDenseWidth, kDenseRefParams);
}

void uhf_plan_library(benchmark::State& state) {
    std::uint64_t strictest = 0;
    for (auto _ : state) {
        SmartImdFreeTxs* r =
            smart_imd_free_txs_calculate(uhf().data(), uhf().size(), imdbench::kUhfWidth);
        strictest = smart_imd_free_txs_ranked_strictest_txs_len(r);
        smart_imd_free_txs_free(r);
    }
    state.counters["strictest"] = static_cast<double>(strictest);
}

void uhf_plan_reference(benchmark::State& state) {
    std::size_t strictest = 0;
    for (auto _ : state) {
        const imdref::SmartImdFreeTxs r = imdref::smart_calculate(uhf(), imdbench::kUhfWidth);
        strictest = r.ranked_strictest.size();
    }
    state.counters["strictest"] = static_cast<double>(strictest);
}

void validate_100_library(benchmark::State& state) {
    const std::vector<FreqList>& lists = variants();
    std::uint64_t invalid = 0;
    for (auto _ : state) {
        invalid = 0;
        for (const FreqList& l : lists) {
            const ImdValidation v =
                validate_imd_free_txs(l.data(), l.size(), imdbench::kUhfWidth, kUhfParams);
            invalid += v.code != 0 ? 1 : 0;
        }
    }
    state.counters["invalid"] = static_cast<double>(invalid);
}

void validate_100_reference(benchmark::State& state) {
    const std::vector<FreqList>& lists = variants();
    std::uint64_t invalid = 0;
    for (auto _ : state) {
        invalid = 0;
        for (const FreqList& l : lists) {
            const imdref::Validation v = imdref::validate(l, imdbench::kUhfWidth, kUhfRefParams);
            invalid += v.code != 0 ? 1 : 0;
        }
    }
    state.counters["invalid"] = static_cast<double>(invalid);
}

void rank_uhf_library(benchmark::State& state) {
    ImdFreeTxs* r =
        imd_free_txs_calculate(uhf().data(), uhf().size(), imdbench::kUhfWidth, kUhfParams);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const TxSlice ranked = imd_free_txs_ranked_txs(r);
            benchmark::DoNotOptimize(ranked.ptr);
            ranked_txs_free(ranked.ptr, ranked.len);
        }
    }
    imd_free_txs_free(r);
}

void rank_uhf_reference(benchmark::State& state) {
    const imdref::ImdFreeTxs& r = uhfResult();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            FreqList ranked = imdref::ranked_txs(r);
            benchmark::DoNotOptimize(ranked.data());
        }
    }
}

void required_library(benchmark::State& state) {
    std::uint64_t txs = 0;
    for (auto _ : state) {
        ImdFreeTxs* r = imd_free_txs_calculate_with_required_txs(
            uhf().data(), uhf().size(), required().data(), required().size(), imdbench::kUhfWidth,
            kUhfParams);
        txs = imd_free_txs_txs_len(r);
        imd_free_txs_free(r);
    }
    state.counters["txs"] = static_cast<double>(txs);
}

void required_reference(benchmark::State& state) {
    std::size_t txs = 0;
    for (auto _ : state) {
        const imdref::ImdFreeTxs r =
            imdref::imd_search_with_required(uhf(), required(), imdbench::kUhfWidth, kUhfRefParams);
        txs = r.txs.size();
    }
    state.counters["txs"] = static_cast<double>(txs);
}

// Workload name, required speed-up, library and model runs.
struct Workload {
    const char* name;
    double required;
    void (*library)(benchmark::State&);
    void (*reference)(benchmark::State&);
    bool slowReference;
};

const Workload kWorkloads[] = {
    {"uhf_search", 50, uhf_search_library, uhf_search_reference, false},
    {"uhf_search_shuffled", 50, uhf_search_shuffled_library, uhf_search_shuffled_reference, false},
    {"uhf_plan", 20, uhf_plan_library, uhf_plan_reference, false},
    {"dense_third", 100, dense_third_library, dense_third_reference, true},
    {"validate_100", 3, validate_100_library, validate_100_reference, false},
    {"rank_uhf", 10, rank_uhf_library, rank_uhf_reference, false},
    {"required", 50, required_library, required_reference, false},
};

// Console output as usual, plus the real and CPU time per iteration of every run for the
// summary. CPU time is the steadier figure on a shared machine; both ratios are printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                       run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-20s %12s %12s %10s %12s %12s %10s %9s\n", "workload", "lib real ms",
                    "ref real ms", "real x", "lib cpu ms", "ref cpu ms", "cpu x", "required");
        for (const Workload& w : kWorkloads) {
            const auto lib = m_times.find(std::string(w.name) + "/library");
            const auto ref = m_times.find(std::string(w.name) + "/reference");
            if (lib == m_times.end() || ref == m_times.end()) {
                continue;
            }
            const double real = ref->second.real / lib->second.real;
            const double cpu = ref->second.cpu / lib->second.cpu;
            std::printf("%-20s %12.3f %12.3f %9.1fx %12.3f %12.3f %9.1fx %8.0fx %s\n", w.name,
                        lib->second.real, ref->second.real, real, lib->second.cpu, ref->second.cpu,
                        cpu, w.required, std::min(real, cpu) >= w.required ? "ok" : "below");
        }
    }

private:
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> m_times;
};

} // namespace

int main(int argc, char** argv) {
    for (const Workload& w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string(w.name) + "/library").c_str(), w.library)
            ->Unit(benchmark::kMillisecond);
        auto* ref =
            benchmark::RegisterBenchmark((std::string(w.name) + "/reference").c_str(), w.reference)
                ->Unit(benchmark::kMillisecond);
        if (w.slowReference) {
            ref->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
