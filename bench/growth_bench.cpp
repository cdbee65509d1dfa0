// Growth of the costs that must stay near-linear, at n, 4n and 16n
// (2,500 / 10,000 / 40,000): scheduling targets with priorities spread over
// -8..8 in a random order, the first visit after adding children with random
// z (the sort), and removing every child front first. Compare the 16n time
// with the n time (target: at most 20 times).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/base/scheduler.h"
#include "engine/math/matrix_stack.h"
#include "engine/scene/node.h"

namespace {

class Target : public engine::Object {
public:
    void update(float) override {}
};

// range(1): 1 spreads the priorities over -8..8; 0 keeps every target at
// priority 0 (appended to one list: the hash and allocator costs alone).
void BM_ScheduleSpreadPriorities(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool spread = state.range(1) != 0;
    std::vector<Target*> targets;
    std::vector<int> priorities;
    std::mt19937 rng(3);
    for (int i = 0; i < n; ++i) {
        targets.push_back(new Target());
        priorities.push_back(spread ? static_cast<int>(rng() % 17) - 8 : 0);
    }
    for (auto _ : state) {
        auto* sched = new engine::Scheduler();
        for (int i = 0; i < n; ++i) sched->scheduleUpdateForTarget(targets[i], priorities[i], false);
        state.PauseTiming();
        sched->release();
        state.ResumeTiming();
    }
    for (Target* t : targets) t->release();
}

// Children with random z, added; the timed part is the first visit (the sort).
// range(1): 1 random z; 0 z in the order of adding (already sorted: the visit
// alone, over children in the order they were made); 2 random z, but the timed
// visit is the second one (the walk over children in z order, scattered in
// memory, without the sort).
void BM_FirstVisitAfterRandomZ(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool random = state.range(1) != 0;
    const bool sorted_before = state.range(1) == 2;
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        auto* parent = new engine::Node();
        for (int i = 0; i < n; ++i) {
            auto* child = new engine::Node();
            parent->addChild(child, random ? static_cast<int>(rng() % 2001) - 1000 : i);
            child->release();
        }
        if (sorted_before) parent->visit();
        state.ResumeTiming();
        parent->visit();
        state.PauseTiming();
        parent->release();
        state.ResumeTiming();
    }
}

void BM_RemoveChildrenFrontFirst(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<engine::Node*> children(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* parent = new engine::Node();
        for (int i = 0; i < n; ++i) {
            children[i] = new engine::Node();
            parent->addChild(children[i], 0);
            children[i]->release();
        }
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) parent->removeChild(children[i], true);
        state.PauseTiming();
        parent->release();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_ScheduleSpreadPriorities)
    ->ArgsProduct({{2500, 10000, 40000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstVisitAfterRandomZ)
    ->ArgsProduct({{2500, 10000, 40000}, {1, 0, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveChildrenFrontFirst)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
