// One scheduler pass over 10,000 targets, and the cost of scheduling and
// unscheduling them (hashed look-ups, sorted insertion for non-zero priorities).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/scheduler.h"

namespace {

// The update only adds dt to total, so a pass mostly measures the scheduler's own walk over its
// targets.
class Target : public engine::Object {
public:
    void update(float dt) override { total += dt; }
    float total = 0.0f;
};

constexpr int kTargets = 10000;

// state.range(0): 0 = every target at priority 0; 1 = priorities spread over -8..8.
int priorityOf(int i, bool spread) { return spread ? (i % 17) - 8 : 0; }

void BM_SchedulerPass(benchmark::State& state) {
    const bool spread = state.range(0) != 0;
    auto* sched = new engine::Scheduler();
    std::vector<Target*> targets;
    for (int i = 0; i < kTargets; ++i) {
        auto* t = new Target();
        // With spread, i % 17 - 8 gives -8 for i = 0, 0 for i = 8 and 8 for i = 16, so each run of
        // 17 targets covers every priority from -8 to 8 once.
        sched->scheduleUpdateForTarget(t, priorityOf(i, spread), false);
        t->release();
        targets.push_back(t);
    }
    for (auto _ : state) {
        // One fixed 1/60 s frame per iteration; items count 10,000 updates per pass.
        sched->update(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTargets);
    sched->release();
}
BENCHMARK(BM_SchedulerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The targets are made before timing, so each iteration times only 10,000 schedules followed by
// 10,000 unschedules in the same order, and every target is unscheduled before the next iteration
// schedules it again.
void BM_ScheduleAndUnscheduleAll(benchmark::State& state) {
    const bool spread = state.range(0) != 0;
    std::vector<Target*> targets;
    for (int i = 0; i < kTargets; ++i) targets.push_back(new Target());
    auto* sched = new engine::Scheduler();
    for (auto _ : state) {
        for (int i = 0; i < kTargets; ++i) sched->scheduleUpdateForTarget(targets[i], priorityOf(i, spread), false);
        for (int i = 0; i < kTargets; ++i) sched->unscheduleUpdateForTarget(targets[i]);
    }
    state.SetItemsProcessed(state.iterations() * kTargets);
    // The scheduler is released first, then the targets this function created.
    sched->release();
    for (Target* t : targets) t->release();
}
BENCHMARK(BM_ScheduleAndUnscheduleAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
