// The start and end every window benchmark program shares.
#pragma once

#include "BelvaneApplication.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <functional>

// Runs the benchmarks the command line selects with the window program's
// application object, on the offscreen platform unless QT_QPA_PLATFORM
// names another. `reporter` shows the results (null: Google Benchmark's
// own); `afterRun` releases what the benchmarks kept of the windows while
// the application object still exists.
inline int RunWindowBenchmarks(int argc, char** argv,
                               benchmark::BenchmarkReporter* reporter = nullptr,
                               const std::function<void()>& afterRun = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    BelvaneApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(reporter);
    if (afterRun) {
        afterRun();
    }
    benchmark::Shutdown();
    return 0;
}
