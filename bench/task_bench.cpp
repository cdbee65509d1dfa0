// Task round trip: queued on the main thread, worked on the shared worker,
// completion seen by the main thread's per-frame update.
#include <benchmark/benchmark.h>

#include <thread>

#include "clib/runtime/shutdown.h"
#include "clib/task/task.h"

namespace {

// One round trip per iteration of a task added with that thread argument
// (0: the shared worker); the main thread pumps update as a frame loop
// would, yielding between passes.
void round_trip(benchmark::State& state, int thread) {
    clib::taskmanager& tm = clib::taskmanager::get_instance();
    for (auto _ : state) {
        bool done = false;
        auto* t = new clib::task(
            0, [](clib::task*) { return true; }, [&done](clib::task*) { return done = true; }, {});
        tm.add_task(t, thread);
        t->del_ref();
        while (!done) {
            tm.update(0);
            std::this_thread::yield();
        }
    }
    clib::shutdown_runtime();
}

void BM_TaskRoundTrip(benchmark::State& state) { round_trip(state, 0); }
BENCHMARK(BM_TaskRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with a task of its own thread.
void BM_OwnThreadTaskRoundTrip(benchmark::State& state) { round_trip(state, 1); }
BENCHMARK(BM_OwnThreadTaskRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Main-thread cost of one update with nothing finished.
void BM_IdleUpdate(benchmark::State& state) {
    clib::taskmanager& tm = clib::taskmanager::get_instance();
    for (auto _ : state) tm.update(0);
}
BENCHMARK(BM_IdleUpdate);

}  // namespace

BENCHMARK_MAIN();
