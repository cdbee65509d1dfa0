// Memory streams: appending small typed values (the growth policy pays one
// reallocation per step of room) and reading them back.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "clib/stream/mem_stream.h"

namespace {

// Appends range(0) ints one by one to a fresh output stream.
void BM_somem_write_int(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        clib::somem_stream s;
        for (std::int32_t i = 0; i < n; ++i) s.write_int(i);
        benchmark::DoNotOptimize(s.get_data());
    }
    state.SetBytesProcessed(state.iterations() * n * 4);
}
BENCHMARK(BM_somem_write_int)->Arg(256)->Arg(16384)->Arg(262144);

void BM_smem_write_int(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        clib::smem_stream s;
        for (std::int32_t i = 0; i < n; ++i) s.write_int(i);
        benchmark::DoNotOptimize(s.get_data());
    }
    state.SetBytesProcessed(state.iterations() * n * 4);
}
BENCHMARK(BM_smem_write_int)->Arg(256)->Arg(16384)->Arg(262144);

// Reads range(0) ints back from a filled read-write stream.
void BM_simem_read_int(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    clib::somem_stream src;
    for (std::int32_t i = 0; i < n; ++i) src.write_int(i);
    for (auto _ : state) {
        clib::simem_stream in(src.get_data(), src.get_size());
        std::int32_t v = 0, sum = 0;
        while (in.read_int(&v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * n * 4);
}
BENCHMARK(BM_simem_read_int)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
