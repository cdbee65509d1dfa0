// Memory over a long run of the playable demo: the client (in this process,
// headless, 960 x 640) on the bundled demo content against its peers, with
// "Send" tapped once a round (150 frames); each send comes back as a list
// row and a chat line, which the script keeps. At the end of every round the
// resident size and malloc's heap (in use, freed but held, and its size)
// are printed.
//
// The resident size settles slowly. For its first 60 to 80 rounds it climbs
// by 6 to 9 MiB more than the heap in use explains, all of it in the main
// heap's mapping ([heap] in /proc/self/smaps: thread stacks, the driver's
// own mappings, the shader cache and the font files stay as they are). The
// GL driver (Mesa's software rasteriser) allocates and frees blocks on every
// draw: 64 KiB blocks for the commands it bins, about one per draw call,
// and buffers of a megabyte or two. Each time they land on whatever free
// chunk fits, and where that chunk's pages were never touched, writing them
// makes them resident. The client's heap policy keeps freed heap (glibc
// never gives back free pages inside the heap, and trims its top only past
// 64 MiB free), so the resident size rises until the driver's blocks have
// passed over the free space they can land on, while the bytes in use stay
// the same. A figure taken from round 10 to the end of the run falls with
// the run's length (about 125 KiB a round over 40 rounds, 58 over 120).
//
// So the figures come from a fixed window of rounds after a warm-up past
// that settling, whatever the length of the run (rounds after the window
// are printed, not counted): the growth per round of the resident size and
// of the heap in use over the window, in KiB (least-squares slopes), which
// should be what the script keeps (a row and a chat line: about 20 KiB of
// heap; the resident size moves by whole pages, partly into freed heap, so
// it is the coarser figure), and the largest growth from one round to the
// next in the window, which shows a step that a row does not explain. Such
// steps still come now and then after the settling: a driver's buffer that
// finds no free chunk to fit grows the heap at its top by a megabyte or two,
// which then stays as free heap (the heap's growth over the window, beside
// it, tells the two apart). Also:
// the resident size after the first round, at the end of the warm-up and of
// the window, and its peak until then; how much it settled by from round 10
// to the end of the warm-up; the heap freed but held at the end of the
// window; malloc's arenas (each thread that allocates can get one,
// reserving up to 64 MiB).
//
// A second case runs as long without tapping: its growth per round over the
// window should be about nothing.
//
// Rounds: the warm-up and the window, 120 (18,000 frames, 300 s at 60 frames
// a second). BENCH_ROUNDS=N runs longer, to watch the rounds after the
// window.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "resident_memory.h"
#include "demo_peers.h"
#include "shell.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

constexpr std::uint64_t kRoundFrames = 150;
// The resident size has settled by then (see above).
constexpr int kWarmUpRounds = 80;
constexpr int kWindowRounds = 40;
constexpr int kCountedRounds = kWarmUpRounds + kWindowRounds;
// Where the settling is measured from: the demo's screens are up.
constexpr int kScreensUpRound = 10;

using bench_support::resident_mib;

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

// What is measured at the end of a round.
struct round_sample {
    double resident_mib;
    double heap_in_use_kib;
    double heap_free_kib;
    double heap_size_kib;  // what malloc's arenas took from the system
};

round_sample sample_round() {
    const struct mallinfo2 heap = mallinfo2();
    return {resident_mib(), static_cast<double>(heap.uordblks) / 1024.0, static_cast<double>(heap.fordblks) / 1024.0,
            static_cast<double>(heap.arena) / 1024.0};
}

// The least-squares slope of a figure over rounds [first, end), per round.
double slope(const std::vector<round_sample>& rounds, std::size_t first, std::size_t end,
             double round_sample::*figure) {
    const double n = static_cast<double>(end - first);
    double mean_x = 0, mean_y = 0;
    for (std::size_t i = first; i < end; ++i) {
        mean_x += static_cast<double>(i);
        mean_y += rounds[i].*figure;
    }
    mean_x /= n;
    mean_y /= n;
    double xy = 0, xx = 0;
    for (std::size_t i = first; i < end; ++i) {
        xy += (static_cast<double>(i) - mean_x) * (rounds[i].*figure - mean_y);
        xx += (static_cast<double>(i) - mean_x) * (static_cast<double>(i) - mean_x);
    }
    return xx > 0 ? xy / xx : 0.0;
}

// Runs the demo for the rounds asked, tapping "Send" in each when `send`.
void run_long(benchmark::State& state, bool send) {
    int rounds = static_cast<int>(state.range(0));
    if (const char* env = std::getenv("BENCH_ROUNDS")) rounds = std::atoi(env);
    rounds = std::max(rounds, kCountedRounds);
    bench::demo_peers peers("3600");
    if (!peers.ready()) {
        state.SkipWithError("the demo's peers did not start");
        return;
    }

    std::vector<round_sample> rounds_seen;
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
        for (int r = 0; send && r < rounds; ++r) {
            synthetic_touch tap;
            tap.x1 = tap.x2 = 70;
            tap.y1 = tap.y2 = 602;
            tap.frame = kRoundFrames * static_cast<std::uint64_t>(r) + kRoundFrames / 2;
            options.touches.push_back(tap);
        }
        std::uint64_t frame = 0;
        options.frame_observer = [&](double) {
            if (++frame % kRoundFrames != 0) return;
            rounds_seen.push_back(sample_round());
            const round_sample& s = rounds_seen.back();
            std::printf(
                "round %3zu  frame %6llu  resident %7.1f MiB  heap in use %7.1f MiB, free %5.1f MiB, size %7.1f MiB\n",
                rounds_seen.size(), static_cast<unsigned long long>(frame), s.resident_mib, s.heap_in_use_kib / 1024.0,
                s.heap_free_kib / 1024.0, s.heap_size_kib / 1024.0);
            std::fflush(stdout);
        };
        if (run_client(options) != exit_ok) {
            state.SkipWithError("the client failed");
            return;
        }
    }
    if (rounds_seen.size() < static_cast<std::size_t>(kCountedRounds)) {
        state.SkipWithError("the run ended before the window did");
        return;
    }
    // Rounds are counted from 1; rounds_seen[r - 1] is round r.
    const std::size_t warm = kWarmUpRounds, end = kCountedRounds;
    double peak = 0, largest_step = 0;
    for (std::size_t i = 0; i < end; ++i) {
        peak = std::max(peak, rounds_seen[i].resident_mib);
        if (i >= warm)
            largest_step = std::max(largest_step, rounds_seen[i].resident_mib - rounds_seen[i - 1].resident_mib);
    }
    state.counters["rounds"] = static_cast<double>(rounds_seen.size());
    state.counters["rss_first_mib"] = rounds_seen.front().resident_mib;
    state.counters["rss_warm_mib"] = rounds_seen[warm - 1].resident_mib;
    state.counters["rss_end_mib"] = rounds_seen[end - 1].resident_mib;
    state.counters["rss_peak_mib"] = peak;
    state.counters["settled_by_mib"] =
        rounds_seen[warm - 1].resident_mib - rounds_seen[kScreensUpRound - 1].resident_mib;
    // From the end of the warm-up to the end of the window.
    state.counters["after_warm_kib_per_round"] =
        slope(rounds_seen, warm - 1, end, &round_sample::resident_mib) * 1024.0;
    state.counters["heap_after_warm_kib_per_round"] =
        slope(rounds_seen, warm - 1, end, &round_sample::heap_in_use_kib);
    state.counters["largest_step_after_warm_kib"] = largest_step * 1024.0;
    state.counters["heap_grown_after_warm_mib"] =
        (rounds_seen[end - 1].heap_size_kib - rounds_seen[warm - 1].heap_size_kib) / 1024.0;
    state.counters["heap_free_end_mib"] = rounds_seen[end - 1].heap_free_kib / 1024.0;
    state.counters["malloc_arenas"] = malloc_arenas();
}
void BM_DemoLongRunResident(benchmark::State& state) { run_long(state, true); }
// The same run without sends: its growth per round, taken from the one
// above, is what a send keeps.
void BM_DemoLongRunIdle(benchmark::State& state) { run_long(state, false); }
// One run: the client's singletons live once per process.
BENCHMARK(BM_DemoLongRunResident)->Arg(kCountedRounds)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DemoLongRunIdle)->Arg(kCountedRounds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
