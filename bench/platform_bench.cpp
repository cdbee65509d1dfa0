// Start-up cost of the platform stand-ins (device facts, locale, the
// identifier file, the reachability monitor's first look) and the frames
// around a slow sign-in check: the worst frame while the login service takes
// its time (plain HTTP to a loopback service, which answers after 1 s).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/login_check.h"
#include "app/platform/device.h"
#include "app/platform/identifier.h"
#include "app/platform/reachability.h"
#include "clib/task/task.h"
#include "spawned_server.h"

namespace {

std::string temp_folder() {
    char name[] = "/tmp/platform-bench-XXXXXX";
    const char* made = ::mkdtemp(name);
    return made ? std::string(made) + "/" : std::string("/tmp/");
}

void BM_DeviceFacts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::read_device_facts());
}
BENCHMARK(BM_DeviceFacts)->Unit(benchmark::kMicrosecond);

void BM_LocaleFacts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::read_locale_facts());
}
BENCHMARK(BM_LocaleFacts)->Unit(benchmark::kMicrosecond);

// The usual start: the identifier file exists.
void BM_IdentifierKept(benchmark::State& state) {
    const std::string folder = temp_folder() + "keychain/";
    platform::load_identifier(folder);
    for (auto _ : state) benchmark::DoNotOptimize(platform::load_identifier(folder));
}
BENCHMARK(BM_IdentifierKept)->Unit(benchmark::kMicrosecond);

// The first start: a new identifier written (and synced) to disk.
void BM_IdentifierMade(benchmark::State& state) {
    const std::string folder = temp_folder() + "keychain/";
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink((folder + "identifier").c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(platform::load_identifier(folder));
    }
}
BENCHMARK(BM_IdentifierMade)->Unit(benchmark::kMicrosecond);

void BM_ReachabilityLaunch(benchmark::State& state) {
    for (auto _ : state) {
        auto m = platform::make_reachability_monitor("real", nullptr);
        m->launch();
        benchmark::DoNotOptimize(m->get_internet_status());
    }
}
BENCHMARK(BM_ReachabilityLaunch)->Unit(benchmark::kMicrosecond);

void BM_ReachabilityPollQuiet(benchmark::State& state) {
    auto m = platform::make_reachability_monitor("real", nullptr);
    m->launch();
    for (auto _ : state) benchmark::DoNotOptimize(m->poll());
}
BENCHMARK(BM_ReachabilityPollQuiet)->Unit(benchmark::kNanosecond);

// Frames of 16 ms while one check waits 1 s for its answer: the slowest
// frame's own work (the task completions) in microseconds.
void BM_FramesDuringSlowCheck(benchmark::State& state) {
    test_support::spawned_server server("login_server.py", {"--timeout", "600"});
    if (server.port().empty()) {
        state.SkipWithError("no login service");
        return;
    }
    login_check_settings settings;
    settings.url = "http://127.0.0.1:" + server.port() + "/login";
    settings.plain_loopback = true;
    double worst_us = 0;
    long frames = 0;
    for (auto _ : state) {
        bool done = false;
        start_login_check(settings, "sleep:1", "k", [&](bool) { done = true; });
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            clib::taskmanager::get_instance().update();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            worst_us = std::max(worst_us, took.count());
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    state.counters["worst_frame_us"] = worst_us;
    state.counters["frames"] = static_cast<double>(frames);
    clib::taskmanager::get_instance().stop();
}
BENCHMARK(BM_FramesDuringSlowCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
