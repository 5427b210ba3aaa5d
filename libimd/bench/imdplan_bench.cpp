// imdplan's scenarios as a coordinator runs them: whole `imdplan plan`
// commands, in-process, on two threads. Counters give the channels found by
// the best order and by plain ascending first-fit; times are real (wall) and
// the process's CPU time over all threads.
// SPDX-License-Identifier: MIT
#include "cli.hpp"

#include <benchmark/benchmark.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Scenario {
    const char* name;
    std::vector<std::string> args;
};

// Width 200 kHz and all three product kinds at their default guards.
const Scenario kScenarios[] = {
    {"uhf_470_608", {"--range", "470-608", "--step", "25k"}},
    {"uhf_470_608_tv_locks",
     {"--range", "470-608", "--step", "25k", "--exclude", "518-526", "--exclude", "542-550",
      "--exclude", "574-582", "--lock", "502.35", "--lock", "531.4", "--lock", "563.125", "--lock",
      "596.8"}},
    {"uhf_470_700", {"--range", "470-700", "--step", "25k"}},
    {"crowded_606_614", {"--range", "606-614", "--step", "25k"}},
};

std::uint64_t jsonNumber(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? 0 : std::stoull(json.substr(at + key.size() + 4));
}

void planScenario(benchmark::State& state, const Scenario& scenario, int orders) {
    std::vector<std::string> args = {"imdplan", "plan", "--format", "json",
                                     "--jobs",  "2",    "--orders", std::to_string(orders)};
    args.insert(args.end(), scenario.args.begin(), scenario.args.end());
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::string output;
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (imdplan::run(static_cast<int>(argv.size()), argv.data(), out, err, false) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        output = out.str();
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["channels"] = static_cast<double>(jsonNumber(output, "channels"));
    state.counters["ascending"] = static_cast<double>(jsonNumber(output, "ascending_channels"));
}

void registerAll() {
    for (const Scenario& s : kScenarios)
        for (int orders : {1, 64, 1024})
            benchmark::RegisterBenchmark(
                (std::string("imdplan/") + s.name + "/orders:" + std::to_string(orders)).c_str(),
                [&s, orders](benchmark::State& state) { planScenario(state, s, orders); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
