// What starting a sweep tool costs a process as large as the window program
// (Qt, QCustomPlot and the sweep arrays: hundreds of MB mapped and written).
// Each case starts /bin/true and waits for it, with a heap of the first
// argument's MB (every page written once before the runs) and, after every
// run, a write into each page of the second argument's MB of it, as the
// window does when it fills its arrays from the sweep:
//   RunAndWait        belvane's launcher (clone of the calling thread's
//                     address space, not a copy of it)
//   ForkExecWaitpid   fork() + execve() + waitpid(), the copy for reference:
//                     fork copies the page tables of the heap, and the first
//                     write to each page afterwards takes a fault
// Real time is what a sweep waits for; CPU time is what the caller's thread
// spends (the started program's own time is not in it).
#include <belvane/process.h>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h> // environ, with _GNU_SOURCE

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr const char* kProgram = "/bin/true";

// A heap of `megabytes` MB, every page written once so that it is resident.
class TouchedHeap {
public:
    explicit TouchedHeap(std::size_t megabytes)
        : m_size(megabytes * kMegabyte), m_bytes(std::make_unique<char[]>(m_size + 1)) {
        write(m_size);
    }

    // Writes one byte into each page of the first `size` bytes.
    void write(std::size_t size) {
        ++m_round;
        for (std::size_t at = 0; at < size; at += kPage) {
            m_bytes[at] = static_cast<char>(m_round);
        }
        benchmark::DoNotOptimize(m_bytes.get());
    }

private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_bytes;
    unsigned m_round = 0;
};

void BM_RunAndWait(benchmark::State& state) {
    TouchedHeap heap(static_cast<std::size_t>(state.range(0)));
    const std::size_t written = static_cast<std::size_t>(state.range(1)) * kMegabyte;
    for (auto _ : state) {
        belvane::RunAndWait(kProgram, {}, "", {});
        heap.write(written);
    }
}

void BM_ForkExecWaitpid(benchmark::State& state) {
    TouchedHeap heap(static_cast<std::size_t>(state.range(0)));
    const std::size_t written = static_cast<std::size_t>(state.range(1)) * kMegabyte;
    char* const argv[] = {const_cast<char*>(kProgram), nullptr};
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execve(kProgram, argv, environ);
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("fork, execve or waitpid failed");
            break;
        }
        heap.write(written);
    }
}

// Heap MB, MB written after each run: a small process, the window's size
// at rest, and the window's size writing a tenth of it per sweep.
void HeapSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"heapMB", "writtenMB"})
        ->Args({0, 0})
        ->Args({400, 0})
        ->Args({400, 40})
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_RunAndWait)->Apply(HeapSizes);
BENCHMARK(BM_ForkExecWaitpid)->Apply(HeapSizes);

} // namespace

BENCHMARK_MAIN();
