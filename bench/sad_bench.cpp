// Reading an animation file of 100 states x 20 frames x 8 layers: its tables
// (on the main thread, as a load does) and its zlib click-bitmap trailer (on
// the worker in the client).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "sui/animated/animated_resource.h"
#include "test_support.h"

namespace {

// Builds the file once per process: the static lambda runs mksad.py with the arguments bench, the
// output path, 100, 20 and 8, and keeps the bytes. The temp_dir is static so it lives until exit,
// and a failed run aborts because every benchmark here needs this file.
const std::string& file_bytes() {
    static const std::string bytes = [] {
        static test_support::temp_dir dir;
        const std::string out = dir.file("bench.sad");
        auto r = test_support::run_command("python3 " + test_support::shell_quote(test_support::tools_dir() + "/mksad.py") +
                                           " bench " + test_support::shell_quote(out) + " 100 20 8");
        if (r.status != 0) std::abort();
        return test_support::read_file(out);
    }();
    return bytes;
}

void BM_SadTables(benchmark::State& state) {
    const std::string& data = file_bytes();
    // A fresh animated_resource each iteration, so every pass parses the tables from nothing; the
    // 100 states checked below match the 100 given to mksad.py.
    for (auto _ : state) {
        sui::animated_resource res;
        std::uint32_t start = 0;
        auto e = sui::read_sad_tables(reinterpret_cast<const std::uint8_t*>(data.data()),
                                      static_cast<std::uint32_t>(data.size()), res, &start);
        if (e != sui::sad_error::none || res.states.size() != 100) state.SkipWithError("bad file");
        benchmark::DoNotOptimize(res);
    }
    // Counts the whole file per iteration, although only the tables are read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_SadTables)->Unit(benchmark::kMillisecond);

// The tables are read once, outside the timing, only to learn start, the offset of the click
// trailer. The loop then parses just the bytes from start to the end, and expects one list per
// state (100).
void BM_SadClickTrailer(benchmark::State& state) {
    const std::string& data = file_bytes();
    sui::animated_resource res;
    std::uint32_t start = 0;
    sui::read_sad_tables(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()),
                         res, &start);
    for (auto _ : state) {
        sui::click_bitmap_data click;
        bool ok = sui::parse_click_bitmap(reinterpret_cast<const std::uint8_t*>(data.data()) + start,
                                          static_cast<std::uint32_t>(data.size() - start), click);
        if (!ok || click.lists.size() != 100) state.SkipWithError("no click data");
        benchmark::DoNotOptimize(click);
    }
}
BENCHMARK(BM_SadClickTrailer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
