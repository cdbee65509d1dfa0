// Memory over a long run of the playable demo: the client (in this process,
// headless, 960 x 640) on the bundled demo content against its peers, with
// "Send" tapped once a round (150 frames); each send comes back as a list
// row and a chat line. The resident size is read at the end of every round
// and printed; the counters give it after the first round, after warm-up
// (round 10) and at the end, and the growth per round after warm-up, which
// should be what the script keeps (a row and a chat line), not more. Also
// counted: malloc's arenas at the end (each thread that allocates can get
// one, reserving up to 64 MiB).
//
// Rounds: the benchmark's argument (40 by default: 6,000 frames, 100 s at
// 60 frames a second). Run longer ones with --benchmark_filter and
// BENCH_ROUNDS=N.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo_peers.h"
#include "shell.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

constexpr std::uint64_t kRoundFrames = 150;
constexpr int kWarmUpRounds = 10;

// VmRSS of this process in MiB.
double resident_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

// The arenas malloc has made so far ("<heap nr=" entries of malloc_info).
int malloc_arenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out) return 0;
    malloc_info(0, out);
    std::fclose(out);
    int n = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p) ++n;
    std::free(text);
    return n;
}

void BM_DemoLongRunResident(benchmark::State& state) {
    int rounds = static_cast<int>(state.range(0));
    if (const char* env = std::getenv("BENCH_ROUNDS")) rounds = std::max(kWarmUpRounds + 2, std::atoi(env));
    bench::demo_peers peers("3600");
    if (!peers.ready()) {
        state.SkipWithError("the demo's peers did not start");
        return;
    }

    std::vector<double> rss;
    for (auto _ : state) {
        shell_options options;
        std::string error;
        if (!parse_shell_options({"--size", "960x640", "--headless", "--read-root",
                                  test_support::source_dir() + "/demo", "--write-root", peers.write_root()},
                                 options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        options.frames = kRoundFrames * static_cast<std::uint64_t>(rounds);
        // "Send", half-way through each round.
        for (int r = 0; r < rounds; ++r) {
            synthetic_touch tap;
            tap.x1 = tap.x2 = 70;
            tap.y1 = tap.y2 = 602;
            tap.frame = kRoundFrames * static_cast<std::uint64_t>(r) + kRoundFrames / 2;
            options.touches.push_back(tap);
        }
        std::uint64_t frame = 0;
        options.frame_observer = [&](double) {
            if (++frame % kRoundFrames != 0) return;
            rss.push_back(resident_mib());
            std::printf("round %3zu  frame %6llu  resident %7.1f MiB\n", rss.size(),
                        static_cast<unsigned long long>(frame), rss.back());
            std::fflush(stdout);
        };
        if (run_client(options) != exit_ok) {
            state.SkipWithError("the client failed");
            return;
        }
    }
    if (rss.size() <= static_cast<std::size_t>(kWarmUpRounds)) {
        state.SkipWithError("the run ended before warm-up");
        return;
    }
    const double warm = rss[kWarmUpRounds - 1];
    double peak = 0;
    for (double v : rss) peak = std::max(peak, v);
    state.counters["rounds"] = static_cast<double>(rss.size());
    state.counters["rss_first_mib"] = rss.front();
    state.counters["rss_warm_mib"] = warm;
    state.counters["rss_end_mib"] = rss.back();
    state.counters["rss_peak_mib"] = peak;
    state.counters["after_warm_kib_per_round"] =
        (rss.back() - warm) * 1024.0 / static_cast<double>(rss.size() - kWarmUpRounds);
    state.counters["malloc_arenas"] = malloc_arenas();
}
// One run: the client's singletons live once per process.
BENCHMARK(BM_DemoLongRunResident)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
