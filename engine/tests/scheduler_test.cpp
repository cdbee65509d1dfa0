#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/base/scheduler.h"
#include "engine_probe.h"

using engine::Scheduler;
using engine_test::Probe;

namespace {

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_live = Probe::live();
        Probe::calls().clear();
        Probe::deleted().clear();
        sched = new Scheduler();
    }
    void TearDown() override {
        if (sched) sched->release();
        sched = nullptr;
        for (Probe* p : owned) p->release();
        engine::PoolManager::purgePoolManager();
        EXPECT_EQ(Probe::live(), base_live) << "probes leaked or deleted twice";
    }
    // A probe the test owns once (released at tear-down).
    Probe* probe(const std::string& name) {
        owned.push_back(new Probe(name));
        return owned.back();
    }
    std::string pass(float dt = 0.016f) {
        Probe::calls().clear();
        sched->update(dt);
        return Probe::joined(Probe::calls());
    }

    static Scheduler* sched;
    int base_live = 0;
    std::vector<Probe*> owned;
};
Scheduler* SchedulerTest::sched = nullptr;

TEST_F(SchedulerTest, CallOrderFollowsPriority) {
    struct order_case {
        std::vector<int> priorities;  // target i is named "t<i>"
        const char* order;
    };
    const order_case cases[] = {
        {{-5, 0, 3, -5}, "t0 t3 t1 t2"},
        {{0, 0, 0}, "t0 t1 t2"},
        {{3, 1, 2, 1, -1, 0}, "t4 t5 t1 t3 t2 t0"},
        {{INT_MAX, INT_MIN, 0, -1, 1}, "t1 t3 t2 t4 t0"},
        {{2, 2, -2, -2}, "t2 t3 t0 t1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        for (size_t i = 0; i < c.priorities.size(); ++i)
            sched->scheduleUpdateForTarget(probe("t" + std::to_string(i)), c.priorities[i], false);
        EXPECT_EQ(pass(), c.order);
        sched->unscheduleAll();
        EXPECT_EQ(pass(), "");
    }
}

TEST_F(SchedulerTest, ScheduledTargetIsRetainedOnce) {
    Probe* t = probe("t");
    sched->scheduleUpdateForTarget(t, 0, false);
    sched->scheduleUpdateForTarget(t, 5, true);  // already there: nothing changes
    EXPECT_EQ(t->retainCount(), 2u);
    EXPECT_FALSE(sched->isTargetPaused(t));
    EXPECT_EQ(pass(), "t");
    sched->unscheduleUpdateForTarget(t);
    EXPECT_EQ(t->retainCount(), 1u);
    EXPECT_FALSE(sched->isTargetScheduled(t));
    sched->unscheduleUpdateForTarget(t);  // not scheduled: nothing
    sched->unscheduleUpdateForTarget(nullptr);
    sched->unscheduleAllForTarget(nullptr);
    EXPECT_EQ(pass(), "");

    // A target owned by the scheduler alone goes with its entry.
    auto* lone = new Probe("lone");
    sched->scheduleUpdateForTarget(lone, -1, false);
    lone->release();
    EXPECT_EQ(pass(), "lone");
    sched->unscheduleAllForTarget(lone);
    EXPECT_EQ(Probe::joined(Probe::deleted()), "lone");
}

// An emptied or deleted scheduler keeps its record memory for the next
// registrations, of the same scheduler or of a new one, instead of handing it
// back to the heap to be faulted in afresh; what is kept stays bounded.
TEST_F(SchedulerTest, RecordMemoryOfEmptiedSchedulersIsReused) {
    constexpr std::size_t kTargets = 1000;
    constexpr std::size_t kRecords = kTargets * 128;  // two cache lines a target
    std::vector<Probe*> targets;
    for (std::size_t i = 0; i < kTargets; ++i) targets.push_back(probe("t"));
    auto scheduleAll = [&](Scheduler* s) {
        for (std::size_t i = 0; i < targets.size(); ++i) s->scheduleUpdateForTarget(targets[i], int(i % 5) - 2, false);
    };

    scheduleAll(sched);
    const std::size_t full = Scheduler::keptRecordBytes();
    sched->unscheduleAll();
    const std::size_t emptied = Scheduler::keptRecordBytes();
    EXPECT_GE(emptied, full + kRecords);
    scheduleAll(sched);
    EXPECT_LE(Scheduler::keptRecordBytes(), emptied - kRecords) << "the same scheduler filled again";

    sched->release();
    const std::size_t deleted = Scheduler::keptRecordBytes();
    EXPECT_GE(deleted, full + kRecords);
    sched = new Scheduler();
    scheduleAll(sched);
    EXPECT_LE(Scheduler::keptRecordBytes(), deleted - kRecords) << "a new scheduler";
    EXPECT_EQ(pass().size(), kTargets * 2 - 1);

    // A crowd far past what is kept: the rest goes back to the heap.
    auto* crowd = new Scheduler();
    std::vector<Probe*> many;
    for (int i = 0; i < 40000; ++i) {
        many.push_back(new Probe("m"));
        crowd->scheduleUpdateForTarget(many.back(), 0, false);
        many.back()->release();
    }
    crowd->release();
    EXPECT_LT(Scheduler::keptRecordBytes(), 40000 * std::size_t(128) / 2);
}

TEST_F(SchedulerTest, TimeScaleMultipliesTheDelta) {
    Probe* t = probe("t");
    sched->scheduleUpdateForTarget(t, 0, false);
    pass(0.25f);
    EXPECT_EQ(t->last_dt, 0.25f);
    sched->setTimeScale(0.5f);
    pass(0.25f);
    EXPECT_EQ(t->last_dt, 0.125f);
}

TEST_F(SchedulerTest, PauseAndResume) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    sched->pauseTarget(a);  // not scheduled: nothing
    EXPECT_FALSE(sched->isTargetScheduled(a));
    sched->scheduleUpdateForTarget(a, 0, false);
    sched->scheduleUpdateForTarget(b, 1, true);
    EXPECT_EQ(pass(), "a");
    sched->pauseTarget(a);
    EXPECT_TRUE(sched->isTargetPaused(a));
    EXPECT_EQ(pass(), "");
    sched->resumeTarget(b);
    EXPECT_EQ(pass(), "b");
    sched->resumeTarget(a);
    EXPECT_EQ(pass(), "a b");
    EXPECT_DEATH(sched->pauseTarget(nullptr), "pTarget != nullptr");
}

// A target that unschedules itself in its update keeps the scheduler's
// reference until the pass is over, and later targets are still called.
TEST_F(SchedulerTest, UnscheduleSelfDuringUpdate) {
    auto* self = new Probe("self");
    self->on_update = [](Probe* p) {
        sched->unscheduleUpdateForTarget(p);
        EXPECT_EQ(p->retainCount(), 1u);  // still held: the entry is only marked
        EXPECT_FALSE(sched->isTargetScheduled(p));
    };
    sched->scheduleUpdateForTarget(self, 0, false);
    self->release();  // the scheduler holds the only reference
    sched->scheduleUpdateForTarget(probe("after"), 0, false);
    EXPECT_EQ(pass(), "self after");
    EXPECT_EQ(Probe::joined(Probe::deleted()), "self");
    EXPECT_EQ(pass(), "after");
}

TEST_F(SchedulerTest, UnscheduleOthersDuringUpdate) {
    Probe* killer = probe("killer");
    Probe* victim = probe("victim");
    killer->user = victim;
    killer->on_update = [](Probe* p) { sched->unscheduleUpdateForTarget(static_cast<Probe*>(p->user)); };
    sched->scheduleUpdateForTarget(killer, -1, false);
    sched->scheduleUpdateForTarget(victim, 0, false);
    EXPECT_EQ(pass(), "killer");  // marked before its turn: not called
    EXPECT_EQ(victim->retainCount(), 1u);

    // Unscheduling every target from inside the pass.
    killer->on_update = [](Probe*) { sched->unscheduleAll(); };
    sched->scheduleUpdateForTarget(victim, 3, false);
    EXPECT_EQ(pass(), "killer");
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(killer->retainCount(), 1u);
    EXPECT_EQ(victim->retainCount(), 1u);
}

// Scheduling a target again while its entry is marked cancels the removal
// and keeps its old priority and paused state.
TEST_F(SchedulerTest, RescheduleWhileMarked) {
    Probe* flip = probe("flip");
    Probe* mid = probe("mid");
    flip->on_update = [](Probe* p) {
        sched->unscheduleUpdateForTarget(p);
        sched->scheduleUpdateForTarget(p, 10, true);
        EXPECT_TRUE(sched->isTargetScheduled(p));
    };
    sched->scheduleUpdateForTarget(flip, -2, false);
    sched->scheduleUpdateForTarget(mid, 0, false);
    EXPECT_EQ(pass(), "flip mid");
    EXPECT_EQ(flip->retainCount(), 2u);
    flip->on_update = nullptr;
    EXPECT_EQ(pass(), "flip mid");  // still first, still running
    EXPECT_FALSE(sched->isTargetPaused(flip));
}

// A target scheduled during the pass is reached by the same pass only when
// its entry lies behind the one being processed, and that one had a successor.
TEST_F(SchedulerTest, ScheduleDuringUpdate) {
    Probe* adder = probe("adder");
    Probe* tail = probe("tail");
    Probe* late = probe("late");
    Probe* early = probe("early");
    static Probe* s_late;
    static Probe* s_early;
    s_late = late;
    s_early = early;
    adder->on_update = [](Probe*) {
        sched->scheduleUpdateForTarget(s_late, 5, false);   // behind: called this pass
        sched->scheduleUpdateForTarget(s_early, -5, false);  // before: next pass
    };
    sched->scheduleUpdateForTarget(adder, 0, false);
    sched->scheduleUpdateForTarget(tail, 1, false);
    EXPECT_EQ(pass(), "adder tail late");
    EXPECT_EQ(pass(), "early adder tail late");
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriority) {
    struct min_case {
        int min;
        const char* left;  // targets still called afterwards
    };
    const min_case cases[] = {
        {1, "n5 n3 z0 z1"}, {0, "n5 n3"}, {-3, "n5"}, {-4, "n5"}, {5, "n5 n3 z0 z1 p1 p4"}, {INT_MIN, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        const std::pair<const char*, int> targets[] = {{"p4", 4}, {"z0", 0}, {"n3", -3}, {"p1", 1}, {"n5", -5}, {"z1", 0}};
        for (const auto& t : targets) sched->scheduleUpdateForTarget(probe(t.first), t.second, false);
        sched->unscheduleAllWithMinPriority(c.min);
        EXPECT_EQ(pass(), c.left);
        sched->unscheduleAll();
    }
}

// Releasing one target while unscheduling all may run a destructor that
// unschedules and releases another target.
TEST_F(SchedulerTest, DestructorUnschedulingAnotherTarget) {
    struct Owner : Probe {
        using Probe::Probe;
        ~Owner() override {
            sched->unscheduleUpdateForTarget(child);
            child->release();
        }
        Probe* child = nullptr;
    };
    auto* owner = new Owner("owner");
    owner->child = new Probe("child");
    sched->scheduleUpdateForTarget(owner, 0, false);
    sched->scheduleUpdateForTarget(owner->child, 0, false);
    owner->release();
    sched->unscheduleAll();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "owner child");

    // The same from the scheduler's destructor.
    owner = new Owner("owner2");
    owner->child = new Probe("child2");
    sched->scheduleUpdateForTarget(owner->child, -1, false);
    sched->scheduleUpdateForTarget(owner, 1, false);
    owner->release();
    sched->release();
    sched = nullptr;
    EXPECT_EQ(Probe::joined(Probe::deleted()), "owner child child2 owner2");
}

// Two targets whose addresses share their low 32 bits are different targets.
TEST_F(SchedulerTest, TargetsDifferingOnlyInHighAddressBits) {
    const size_t size = 4096;
    void* want[2] = {reinterpret_cast<void*>(0x7e5500000000ull), reinterpret_cast<void*>(0x7e5600000000ull)};
    void* got[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        got[i] = mmap(want[i], size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got[i] == MAP_FAILED || got[i] != want[i]) {
            if (got[i] != MAP_FAILED) munmap(got[i], size);
            if (i == 1) munmap(got[0], size);
            GTEST_SKIP() << "address space not available";
        }
    }
    // Placed by hand: the test keeps a reference so they are never deleted.
    Probe* a = new (got[0]) Probe("high-a");
    Probe* b = new (got[1]) Probe("high-b");
    ASSERT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b)));

    sched->scheduleUpdateForTarget(a, 0, false);
    EXPECT_FALSE(sched->isTargetScheduled(b));
    sched->scheduleUpdateForTarget(b, 1, false);
    EXPECT_EQ(b->retainCount(), 2u);
    EXPECT_EQ(pass(), "high-a high-b");
    sched->pauseTarget(b);
    EXPECT_EQ(pass(), "high-a");
    sched->unscheduleUpdateForTarget(a);
    EXPECT_TRUE(sched->isTargetScheduled(b));
    sched->unscheduleUpdateForTarget(b);
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);

    a->~Probe();
    b->~Probe();
    munmap(got[0], size);
    munmap(got[1], size);
    Probe::deleted().clear();
}

}  // namespace

namespace {

// The reference order: priority, then arrival (a list sorted by hand).
struct RefEntry {
    Probe* target;
    int priority;
    long arrival;
    bool marked;
};

std::vector<RefEntry*> referenceOrder(std::vector<RefEntry>& entries) {
    std::vector<RefEntry*> order;
    for (RefEntry& e : entries) order.push_back(&e);
    for (size_t i = 1; i < order.size(); ++i)
        for (size_t j = i; j > 0; --j) {
            const RefEntry* a = order[j - 1];
            const RefEntry* b = order[j];
            if (a->priority < b->priority || (a->priority == b->priority && a->arrival < b->arrival)) break;
            std::swap(order[j - 1], order[j]);
        }
    return order;
}

}  // namespace

// Random schedules and removals with priorities over -8..8: every pass calls
// the targets in the reference order; a target unscheduled from inside the
// pass is skipped when its turn has not come yet. The larger case holds
// hundreds of targets at once and empties the scheduler now and then, so
// entries are made, reused and dropped in bulk.
TEST_F(SchedulerTest, RandomSchedulesFollowTheReferenceOrder) {
    struct random_case {
        int targets;       // distinct targets to draw from
        int ops;           // schedules and removals per round
        int rounds;
        int emptyEvery;    // unschedule everything every so many rounds (0: never)
    };
    const random_case cases[] = {{120, 30, 40, 0}, {1500, 700, 10, 3}};
    std::mt19937 rng(7);
    for (const random_case& c : cases) {
        SCOPED_TRACE(c.targets);
        std::vector<Probe*> pool;
        for (int i = 0; i < c.targets; ++i) pool.push_back(probe("p" + std::to_string(i)));
        std::vector<RefEntry> scheduled;
        long arrivals = 0;
        auto find = [&](Probe* p) {
            for (size_t i = 0; i < scheduled.size(); ++i)
                if (scheduled[i].target == p) return static_cast<int>(i);
            return -1;
        };
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            if (c.emptyEvery && round % c.emptyEvery == c.emptyEvery - 1) {
                sched->unscheduleAll();
                scheduled.clear();
                for (Probe* p : pool) ASSERT_FALSE(sched->isTargetScheduled(p));
            }
            // A burst of schedules (a scheduled target keeps its entry) and removals.
            for (int op = 0; op < c.ops; ++op) {
                Probe* p = pool[rng() % pool.size()];
                p->on_update = nullptr;
                if (rng() % 3 != 0) {
                    const int priority = static_cast<int>(rng() % 17) - 8;
                    sched->scheduleUpdateForTarget(p, priority, false);
                    if (find(p) < 0) scheduled.push_back({p, priority, arrivals++, false});
                } else {
                    sched->unscheduleUpdateForTarget(p);
                    if (find(p) >= 0) scheduled.erase(scheduled.begin() + find(p));
                }
            }
            // Some targets unschedule another one when called.
            for (RefEntry& e : scheduled)
                if (rng() % 5 == 0) {
                    e.target->user = pool[rng() % pool.size()];
                    e.target->on_update = [](Probe* p) {
                        sched->unscheduleUpdateForTarget(static_cast<Probe*>(p->user));
                    };
                }
            std::vector<std::string> expected;
            for (RefEntry* e : referenceOrder(scheduled)) {
                if (e->marked) continue;
                expected.push_back(e->target->name);
                if (!e->target->on_update) continue;
                const int victim = find(static_cast<Probe*>(e->target->user));
                if (victim >= 0) scheduled[victim].marked = true;
            }
            ASSERT_EQ(pass(), Probe::joined(expected));
            for (size_t i = scheduled.size(); i-- > 0;)
                if (scheduled[i].marked) scheduled.erase(scheduled.begin() + i);
            for (Probe* p : pool) {
                p->on_update = nullptr;
                // Each scheduled target holds the test's reference and the scheduler's.
                ASSERT_EQ(p->retainCount(), find(p) >= 0 ? 2u : 1u) << p->name;
            }
        }
        sched->unscheduleAll();
    }
}
