// Frame time of the playable demo: the client (in this process, headless,
// 960 x 640) on the bundled demo content against its peers, playing the
// tour of scripts/demo-tour.args until the demo quits by itself. Each
// frame's own work (update and drawing, not the wait for the next frame) is
// timed; the median and the 99th percentile are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_peers.h"
#include "shell.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

void BM_DemoTourFrames(benchmark::State& state) {
    bench::demo_peers peers("120");
    if (!peers.ready()) {
        state.SkipWithError("the demo's peers did not start");
        return;
    }
    setenv("GAMECLIENT_STORE_KIT", "show>sign-out:P7@100;sign-out>sign-in:K2@100", 1);

    std::vector<double> frames;
    for (auto _ : state) {
        shell_options options;
        std::string error;
        if (!parse_shell_options({"--args", test_support::source_dir() + "/scripts/demo-tour.args", "--headless",
                                  "--read-root", test_support::source_dir() + "/demo", "--write-root",
                                  peers.write_root()},
                                 options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        options.frame_observer = [&frames](double ms) { frames.push_back(ms); };
        if (run_client(options) != exit_ok) {
            state.SkipWithError("the client failed");
            return;
        }
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["worst_ms"] = percentile(frames, 1.0);
    // Which frame was the worst (the first ones load textures and glyphs).
    state.counters["worst_at"] =
        frames.empty() ? 0.0 : static_cast<double>(std::max_element(frames.begin(), frames.end()) - frames.begin() + 1);
    // The median and p99 from frame 30 on, once the screen has loaded.
    if (frames.size() > 30) {
        const std::vector<double> steady(frames.begin() + 30, frames.end());
        state.counters["steady_median_ms"] = percentile(steady, 0.5);
        state.counters["steady_p99_ms"] = percentile(steady, 0.99);
    }
}
// One run: the client's singletons live once per process.
BENCHMARK(BM_DemoTourFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
