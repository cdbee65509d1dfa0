// Pooled allocate+free against glibc malloc+free, single- and multi-threaded.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "clib/memory/memory_manager.h"

namespace {

// Times one allocate and free of n bytes through the process-wide memory_manager instance; under
// Threads(4) four threads call that same instance at once.
void BM_PooledAllocFree(benchmark::State& state) {
    auto& m = clib::memory_manager::get_mutable_instance();
    std::size_t n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = m.allocate(n);
        benchmark::DoNotOptimize(p);
        m.free(p);
    }
}

// The same allocate-and-free loop through glibc malloc and free, as the baseline.
void BM_MallocFree(benchmark::State& state) {
    std::size_t n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(n);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// Each size (16, 64 and 248 bytes) runs once on one thread and once on four.
BENCHMARK(BM_PooledAllocFree)->Arg(16)->Arg(64)->Arg(248)->Threads(1)->Threads(4);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(248)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
