// Benchmarks of one sweep of 24 MHz to 1.7 GHz at a 1k step: 599 hops of
// 4097 levels, about 2.45 million values and 20 MB of scan.csv text.
//
//   scanner_bench                        all benchmarks
//   scanner_bench --peak-memory FOLDER   (internal) two sweeps of the whole
//                                        pipeline on FOLDER/scan.csv, then
//                                        prints the peak resident size in kB
#include <atomic>
#include <belvane/core.h>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Counts heap allocations, to show that a sweep allocates nothing per item.
namespace {
// Constant-initialized, so it is ready before any static constructor can allocate.
// BM_SweepPipeline takes the difference of two readings around a sweep.
std::atomic<long> g_allocations{0};
}

// Replaces the global operator for the whole program, so allocations of the benchmark library and
// of other threads are counted as well. The default array form ends up here too. Relaxed order is
// enough because nothing but the number is read from the counter.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, while operator new must give a
    // distinct pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Memory from the replaced operator new comes from malloc, so it has to go back through free.
void operator delete(void* p) noexcept {
    std::free(p);
}

// The compiler may call this sized form instead of the plain one, so both are replaced together.
// free needs no size.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// 599 hops of 4097 levels make 2,454,103 values in the generated file.
constexpr int kHops = 599;
// 4096 measured bins plus the repeated last one.
constexpr int kBinsPerHop = 4097;
constexpr std::int32_t kFromHz = 24000000;
constexpr std::int32_t kTillHz = 1700000000;
// The same step as the 1000 in kRequest, in text form for FindPeaks. The two have to be changed
// together.
constexpr const char* kStepSize = "1k";
constexpr belvane::SweepRequest kRequest{kFromHz, kTillHz, 1000};

// A scan.csv as rtl_power writes it: a noise floor around -35 dB with
// carriers standing out, levels with two decimals, the last bin of each hop
// printed twice.
std::string MakeScanFile() {
    // The fixed seed makes the engine deliver the same sequence in every run, so timings are taken
    // on the same input.
    std::mt19937 random(20261214);
    std::normal_distribution<double> noise(-35.0, 1.5);
    std::uniform_int_distribution<int> carrierEvery(200, 3000);
    std::uniform_real_distribution<double> carrierLevel(10.0, 40.0);
    std::string text;
    // A level such as ", -35.00" takes 8 characters, about 19.6 million for all of them, so this
    // reserve spares the string from growing and copying.
    text.reserve(21 * 1024 * 1024);
    // About 2797996.66 Hz. Keeping the fraction and multiplying by the hop number avoids a
    // rounding error that adds up, and the end of one hop is computed exactly like the start of
    // the next.
    const double hopWidth = double(kTillHz - kFromHz) / kHops;
    // Counts the bins left until the next carrier. It runs on across hop borders, and the repeated
    // bin does not use up a step.
    int nextCarrier = carrierEvery(random);
    char number[32];
    for (int hop = 0; hop < kHops; ++hop) {
        const auto low = static_cast<long>(kFromHz + hop * hopWidth);
        const auto high = static_cast<long>(kFromHz + (hop + 1) * hopWidth);
        // rtl_power's bins: 4096 per hop of 2797996 Hz, printed as 683.10.
        text += "2026-12-14, 14:05:09, " + std::to_string(low) + ", " + std::to_string(high) +
                ", 683.10, 12";
        double last = 0.0;
        for (int bin = 0; bin < kBinsPerHop; ++bin) {
            // The last bin draws no new noise and prints the level of the bin before it again.
            double level = last;
            if (bin < kBinsPerHop - 1) {
                level = noise(random);
                if (--nextCarrier <= 0) {
                    level += carrierLevel(random);
                    nextCarrier = carrierEvery(random);
                }
                last = level;
            }
            // to_chars writes no terminating zero, so the text is appended by its end pointer.
            const auto end =
                std::to_chars(number, number + sizeof number, level, std::chars_format::fixed, 2)
                    .ptr;
            text += ", ";
            text.append(number, end);
        }
        text += '\n';
    }
    return text;
}

// The folder with the generated scan.csv, made once per run.
const std::string& ScanFolder() {
    // The initializer of a local static runs once, on the first call. The process id keeps runs at
    // the same time in separate folders.
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("belvane-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before anyone gets the path.
        std::ofstream(path / "scan.csv", std::ios::binary) << MakeScanFile();
        // Users append the file name directly, so the separator has to be part of the result.
        return path.string() + "/";
    }();
    return folder;
}

// Its destructor asks ScanFolder() for the path, which would generate the file if that had not
// happened yet. The error_code overload reports failure without throwing out of the destructor.
struct RemoveScanFolder {
    ~RemoveScanFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(ScanFolder(), ignored);
    }
};

// Everything a sweep keeps between sweeps.
struct Sweep {
    belvane::LevelTexts list;
    belvane::SweepArrays arrays;
    belvane::MonitorList monitor;
    belvane::WaterfallImage image;

    // The steps depend on each other: the read returns the index of the last level, the arrays are
    // sized to it before the levels are parsed, and the waterfall row and the peaks use the parsed
    // arrays. The members stay alive, so a second call works on what the first left behind.
    void run(const std::string& folder) {
        const int highIndex = belvane::ReadRtlPowerSweep(list, folder, kRequest);
        belvane::SizeArrays(arrays, highIndex);
        belvane::ParseLevels(list, highIndex, arrays);
        belvane::AddWaterfallRow(image, arrays.Levels, belvane::kColorRed);
        belvane::FindPeaks(arrays, kFromHz, kTillHz, kStepSize, monitor);
        monitor.enforceCapacity();
    }
};

// The floor: read the file and convert every level with std::from_chars.
void BM_FloorReadAndFromChars(benchmark::State& state) {
    const std::string path = ScanFolder() + "scan.csv";
    std::string buffer;
    std::vector<double> levels;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // lseek to the end yields the size. It also moves the file position, which does not matter
        // because pread names its own offset.
        buffer.resize(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
        ::close(fd);
        // Cuts the buffer to the bytes really read; a failed read counts as 0.
        buffer.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        // clear keeps the capacity, so later iterations do not pay for growing the vector.
        levels.clear();
        const char* p = buffer.data();
        const char* const end = p + buffer.size();
        while (p < end) {
            const char* lineEnd =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            // A last line without a newline ends at the end of the buffer.
            if (lineEnd == nullptr) {
                lineEnd = end;
            }
            // Skips date, time, low, high, step and sample count, the six fields before the
            // levels. A line with fewer commas lands on its end and yields no levels.
            for (int field = 0; field < 6 && p < lineEnd; ++field) {
                p = static_cast<const char*>(
                    std::memchr(p, ',', static_cast<std::size_t>(lineEnd - p)));
                p = p == nullptr ? lineEnd : p + 1;
            }
            while (p < lineEnd) {
                // from_chars does not skip leading spaces, and one follows every comma in the
                // file.
                while (*p == ' ') {
                    ++p;
                }
                double value = 0.0;
                p = std::from_chars(p, lineEnd, value).ptr;
                levels.push_back(value);
                // Moves behind the next comma. The last level has none after it, so the search
                // returns null and the line ends.
                p = static_cast<const char*>(
                    std::memchr(p, ',', static_cast<std::size_t>(lineEnd - p)));
                p = p == nullptr ? lineEnd : p + 1;
            }
            p = lineEnd + 1;
        }
        benchmark::DoNotOptimize(levels.data());
    }
    state.counters["levels"] = static_cast<double>(levels.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_FloorReadAndFromChars)->Unit(benchmark::kMillisecond);

void BM_ReadScanFile(benchmark::State& state) {
    belvane::LevelTexts list;
    int highIndex = -1;
    for (auto _ : state) {
        highIndex = belvane::ReadScanFile(list, ScanFolder());
        benchmark::DoNotOptimize(highIndex);
    }
    // The value is an index, so the count is one more; the initial -1 stands for no levels.
    state.counters["levels"] = highIndex + 1;
}
BENCHMARK(BM_ReadScanFile)->Unit(benchmark::kMillisecond);

// The same read bounded by the range and step, with the completeness check
// of the hops that every sweep now passes.
void BM_ReadRtlPowerSweep(benchmark::State& state) {
    belvane::LevelTexts list;
    int highIndex = -1;
    for (auto _ : state) {
        highIndex = belvane::ReadRtlPowerSweep(list, ScanFolder(), kRequest);
        benchmark::DoNotOptimize(highIndex);
    }
    state.counters["levels"] = highIndex + 1;
}
BENCHMARK(BM_ReadRtlPowerSweep)->Unit(benchmark::kMillisecond);

void BM_SizeArraysAndParseLevels(benchmark::State& state) {
    belvane::LevelTexts list;
    // Read once outside the loop, so only sizing and parsing are timed.
    const int highIndex = belvane::ReadScanFile(list, ScanFolder());
    belvane::SweepArrays arrays;
    for (auto _ : state) {
        // Raised before each SizeArrays call, so every iteration enters with the flag set,
        // whatever the previous one left in it.
        arrays.ResetMaxPending = true;
        belvane::SizeArrays(arrays, highIndex);
        belvane::ParseLevels(list, highIndex, arrays);
        benchmark::DoNotOptimize(arrays.Levels.data());
    }
}
BENCHMARK(BM_SizeArraysAndParseLevels)->Unit(benchmark::kMillisecond);

void BM_FindPeaks(benchmark::State& state) {
    Sweep sweep;
    // One full sweep fills the arrays that the loop then searches again and again.
    sweep.run(ScanFolder());
    std::size_t peaks = 0;
    for (auto _ : state) {
        // Without this, entries of earlier iterations would still be in the list. The call is part
        // of the measured time.
        sweep.monitor.clear();
        belvane::FindPeaks(sweep.arrays, kFromHz, kTillHz, kStepSize, sweep.monitor);
        peaks = sweep.monitor.count();
    }
    state.counters["monitor_entries"] = static_cast<double>(peaks);
}
BENCHMARK(BM_FindPeaks)->Unit(benchmark::kMillisecond);

void BM_AddWaterfallRow(benchmark::State& state) {
    Sweep sweep;
    sweep.run(ScanFolder());
    // All iterations add their row to the same image, which already holds one from the sweep
    // above.
    for (auto _ : state) {
        belvane::AddWaterfallRow(sweep.image, sweep.arrays.Levels, belvane::kColorRed);
        benchmark::DoNotOptimize(sweep.image.data());
    }
}
BENCHMARK(BM_AddWaterfallRow)->Unit(benchmark::kMillisecond);

// The whole core pipeline of a sweep, on storage kept from the sweep before.
void BM_SweepPipeline(benchmark::State& state) {
    Sweep sweep;
    // This first sweep lets the storage grow before the timing starts. The pointer and size taken
    // next are the reference for the reuse check.
    sweep.run(ScanFolder());
    const double* levels = sweep.arrays.Levels.data();
    const std::size_t listStorage = sweep.list.storageBytes();
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        sweep.run(ScanFolder());
        // Overwritten in each iteration, so the counter shows the last sweep and not a sum.
        allocations = g_allocations.load() - before;
    }
    state.counters["heap_allocations_per_sweep"] = static_cast<double>(allocations);
    // Is 1 only if the level array still sits at the same address and the text storage has the
    // same size as after the first sweep.
    state.counters["storage_reused"] =
        (sweep.arrays.Levels.data() == levels && sweep.list.storageBytes() == listStorage) ? 1 : 0;
}
BENCHMARK(BM_SweepPipeline)->Unit(benchmark::kMillisecond);

// Peak resident size of two sweeps in a fresh process of this program.
void BM_PipelinePeakMemory(benchmark::State& state) {
    long peakKb = 0;
    for (auto _ : state) {
        // The child runs this same program with --peak-memory, its standard output tied to the
        // write end, and the parent reads the printed number from the other end. If exec fails,
        // _exit ends the child without running the exit handlers copied from the parent.
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl("/proc/self/exe", "scanner_bench", "--peak-memory", ScanFolder().c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char text[64] = {};
        // The parent's write end is closed by now, so a child that dies silently gives end of file
        // instead of a read that blocks forever. One byte is kept back so that the text stays
        // zero-terminated for strtol.
        const ssize_t got = ::read(fds[0], text, sizeof text - 1);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Output alone is not enough: the child must also have exited normally with status 0,
        // which rules out the 127 of a failed exec.
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("measuring process failed");
            return;
        }
        peakKb = std::strtol(text, nullptr, 10);
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}
// The result is a size and not a time, so one run of the child is enough.
BENCHMARK(BM_PipelinePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int MeasurePeakMemory(const std::string& folder) {
    Sweep sweep;
    sweep.run(folder);
    // The second sweep runs while the storage of the first is still held, so the peak covers the
    // repeated case too.
    sweep.run(folder);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kB. The parent parses this line, so nothing else may be printed
    // before it.
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before the benchmark library sees the arguments, since it would report this option as
    // unrecognized. The child also returns before ScanFolder() and so reads the parent's file
    // instead of making its own.
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return MeasurePeakMemory(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Generates the file up front, so that its cost does not fall into the first benchmark. It
    // also has to exist before the cleanup object, which is destroyed when main returns, while the
    // static path string is still alive.
    ScanFolder();
    const RemoveScanFolder cleanup;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
