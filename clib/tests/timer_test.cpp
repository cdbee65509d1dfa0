// Per-frame processes and timers, driven frame by frame on a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/process/process.h"
#include "clib/process/timer.h"
#include "frame_pump.h"

namespace {

using clib::process_manager;
using clib::timer;
using clib::timer_manager_ex;

// ---- process manager ----

struct recording_process : clib::process {
    explicit recording_process(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void update(std::uint32_t ms) override {
        log->push_back(name);
        last_ms = ms;
        if (on_update) on_update();
    }
    std::vector<std::string>* log;
    std::string name;
    std::uint32_t last_ms = 0;
    std::function<void()> on_update;
};

class ProcessManagerTest : public ::testing::Test {
protected:
    process_manager& pm = process_manager::get_instance();
    std::vector<std::string> log;
    // The timer manager is a process too; only these tests' processes are logged.
};

TEST_F(ProcessManagerTest, AdditionsWaitForTheNextFrameAndRunOncePerFrameInOrder) {
    recording_process a(&log, "a"), b(&log, "b");
    EXPECT_EQ(pm.add(nullptr), 0);
    EXPECT_EQ(pm.add(&a), 1);
    EXPECT_EQ(pm.add(&b), 1);
    EXPECT_EQ(pm.add(&a), 1);  // twice: still once a frame
    pm.update(7);
    pm.update(7);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(a.last_ms, 7u);

    // Added from inside an update: called from the next frame on.
    recording_process c(&log, "c");
    a.on_update = [&] { pm.add(&c); a.on_update = nullptr; };
    log.clear();
    pm.update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    log.clear();
    pm.update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    pm.remove(&a);
    pm.remove(&b);
    pm.remove(&c);
}

TEST_F(ProcessManagerTest, RemovalTakesEffectAtOnceEvenDuringTheWalk) {
    recording_process a(&log, "a"), b(&log, "b"), c(&log, "c");
    pm.add(&a);
    pm.add(&b);
    pm.add(&c);
    pm.update(0);
    log.clear();

    // a removes itself and c (not yet called this frame).
    a.on_update = [&] {
        pm.remove(&a);
        pm.remove(&c);
    };
    pm.update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(pm.contains(&a));
    EXPECT_FALSE(pm.contains(&c));
    log.clear();
    pm.update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));

    // A pending addition removed before its first frame never runs.
    pm.add(&c);
    EXPECT_EQ(pm.remove(&c), 1);
    EXPECT_EQ(pm.remove(&c), 0);
    log.clear();
    pm.update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    pm.remove(&b);
}

TEST_F(ProcessManagerTest, AProcessDestroyedWhileRegisteredIsNeverCalledAgain) {
    auto* doomed = new recording_process(&log, "doomed");
    recording_process killer(&log, "killer");
    pm.add(&killer);
    pm.add(doomed);
    pm.update(0);
    log.clear();
    // Destroyed during the walk, before its turn (ASan would see a call).
    killer.on_update = [&] {
        delete doomed;
        killer.on_update = nullptr;
    };
    pm.update(0);
    pm.update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "killer"}));

    // Destroyed while only queued.
    auto* queued = new recording_process(&log, "queued");
    pm.add(queued);
    delete queued;
    log.clear();
    pm.update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"killer"}));
    pm.remove(&killer);
}

// ---- timers ----

// Records firings and finishes with the frame they happened in.
struct timer_log {
    int frame = 0;
    std::vector<std::string> events;
    timer::callback fire(const std::string& name) {
        return [this, name](timer*) { events.push_back(name + "@" + std::to_string(frame)); };
    }
    timer::callback finish(const std::string& name) {
        return [this, name](timer*) { events.push_back(name + ":finish@" + std::to_string(frame)); };
    }
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { timer_manager_ex::get_instance().release_all(); }
    void TearDown() override { timer_manager_ex::get_instance().release_all(); }

    // A registered timer, the test keeps no reference of its own.
    timer* make(const std::string& name, std::uint32_t interval, std::int32_t repeat) {
        timer* t = new timer();
        t->set_interval(interval);
        t->set_repeat(repeat);
        t->set_timer_func(log.fire(name));
        t->set_finish_func(log.finish(name));
        EXPECT_EQ(manager().add_timer(t), 1);
        t->del_ref();
        return t;
    }
    // One frame at the clock's current time.
    void frame() {
        ++log.frame;
        process_manager::get_instance().update(16);
    }
    // Frames stepping the clock by step ms each, until the clock reaches end.
    void run_until(std::int64_t end, std::int64_t step) {
        while (clock.now() < end) {
            clock.advance(step);
            frame();
        }
    }
    timer_manager_ex& manager() { return timer_manager_ex::get_instance(); }

    test_support::fake_clock clock{1000};
    timer_log log;
};

TEST_F(TimerTest, RepeatCountDecidesFiringsAndFinish) {
    struct repeat_case {
        std::int32_t repeat;
        int stop_after;  // stop from outside after this many firings (0: never)
        std::vector<std::string> expected;
    };
    // Interval 100, one frame every 100 ms: firing k happens in frame k.
    const repeat_case cases[] = {
        {3, 0, {"t@1", "t@2", "t@3", "t:finish@3"}},
        {1, 0, {"t@1", "t:finish@1"}},
        {0, 0, {"t:finish@1"}},
        {-1, 4, {"t@1", "t@2", "t@3", "t@4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat);
        SetUp();
        log = timer_log();
        timer* t = make("t", 100, c.repeat);
        t->start();
        for (int i = 0; i < 8; ++i) {
            clock.advance(100);
            frame();
            if (t && c.stop_after && static_cast<int>(log.events.size()) == c.stop_after) {
                t->stop();
                t = nullptr;  // released by the manager at the next frame
            }
        }
        EXPECT_EQ(log.events, c.expected);
        // Finished or stopped timers have left the manager.
        EXPECT_EQ(manager().registered_count(), 0u);
    }
}

TEST_F(TimerTest, IntervalZeroFiresOncePerFrame) {
    timer* t = make("z", 0, 3);
    t->start();
    for (int i = 0; i < 5; ++i) frame();  // the clock does not move at all
    EXPECT_EQ(log.events, (std::vector<std::string>{"z@1", "z@2", "z@3", "z:finish@3"}));
    (void)t;
}

TEST_F(TimerTest, EqualDueTimesFireInTheOrderStarted) {
    timer* a = make("a", 50, 1);
    timer* b = make("b", 50, 1);
    timer* c = make("c", 50, 1);
    b->start();
    c->start();
    a->start();
    clock.advance(50);
    frame();
    EXPECT_EQ(log.events, (std::vector<std::string>{"b@1", "b:finish@1", "c@1", "c:finish@1", "a@1", "a:finish@1"}));
}

TEST_F(TimerTest, ChangesMadeByCallbacksApplyFromTheNextFrame) {
    timer* driver = make("driver", 10, 1);
    timer* victim = make("victim", 10, -1);
    timer* late = make("late", 0, 1);
    driver->set_timer_func([&](timer*) {
        log.events.push_back("driver@" + std::to_string(log.frame));
        late->start();  // due at once, but only scheduled next frame
        victim->stop(); // already due this frame: it does not fire
    });
    driver->start();  // due with victim, started first: fires first
    victim->start();
    clock.advance(10);
    frame();
    EXPECT_EQ(log.events, (std::vector<std::string>{"driver@1", "driver:finish@1"}));
    frame();
    EXPECT_EQ(log.events, (std::vector<std::string>{"driver@1", "driver:finish@1", "late@2", "late:finish@2"}));
    EXPECT_FALSE(manager().is_registered(victim));
}

TEST_F(TimerTest, StopThenStartInTheSameFrameKeepsTheTimerRunning) {
    timer* t = make("t", 100, -1);
    t->start();
    frame();
    t->stop();
    t->start();
    frame();
    EXPECT_TRUE(manager().is_registered(t));
    EXPECT_EQ(t->get_state(), timer::state_running);
    run_until(clock.now() + 100, 100);
    EXPECT_EQ(log.events, (std::vector<std::string>{"t@3"}));

    // The other order: start then stop in one frame ends it.
    t->start();
    t->stop();
    frame();
    EXPECT_FALSE(manager().is_registered(t));
}

TEST_F(TimerTest, PauseOrStopInsideTheCallbackIsNotUndoneByTheRepeatStep) {
    timer* paused = make("p", 100, 5);
    timer* stopped = make("s", 100, 5);
    paused->set_timer_func([&](timer* t) {
        log.events.push_back("p@" + std::to_string(log.frame));
        t->pause();
    });
    stopped->set_timer_func([&](timer* t) {
        log.events.push_back("s@" + std::to_string(log.frame));
        t->stop();
    });
    paused->start();
    stopped->start();
    run_until(clock.now() + 500, 100);
    // One firing each; a stopped timer gets no finish call either.
    EXPECT_EQ(log.events, (std::vector<std::string>{"p@1", "s@1"}));
    EXPECT_EQ(paused->get_state(), timer::state_paused);
    EXPECT_EQ(paused->get_repeat(), 4);
    EXPECT_FALSE(manager().is_scheduled(paused));
    EXPECT_TRUE(manager().is_registered(paused));
    EXPECT_FALSE(manager().is_registered(stopped));

    // Started again, the paused one goes on with its remaining count.
    paused->set_timer_func(log.fire("p"));
    paused->start();
    run_until(clock.now() + 1000, 100);
    EXPECT_EQ(log.events, (std::vector<std::string>{"p@1", "s@1", "p@6", "p@7", "p@8", "p@9", "p:finish@9"}));
}

TEST_F(TimerTest, StartAfterPauseWaitsAWholeIntervalFromTheStart) {
    timer* t = make("t", 100, 1);
    t->start();
    clock.advance(60);
    frame();
    t->pause();
    clock.advance(100);
    frame();  // would have been due; paused
    t->start();  // due = now + 100
    clock.advance(99);
    frame();
    EXPECT_TRUE(log.events.empty());
    clock.advance(1);
    frame();
    EXPECT_EQ(log.events, (std::vector<std::string>{"t@4", "t:finish@4"}));
}

TEST_F(TimerTest, OnlyRegisteredTimersRunAndTheManagerHoldsThemAlive) {
    EXPECT_EQ(manager().add_timer(nullptr), 0);

    // Never registered: its start is dropped.
    clib::ref_ptr<timer> loose = clib::ref_ptr<timer>::adopt(new timer());
    loose->set_timer_func(log.fire("loose"));
    loose->set_repeat(1);
    loose->start();
    frame();
    frame();
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(manager().is_scheduled(loose.get()));
    EXPECT_EQ(loose->get_ref_count(), 1);  // the queued change let go of it

    // Registered with the creator's reference dropped: alive until finished.
    struct counted : timer {
        explicit counted(bool* gone) : gone(gone) {}
        ~counted() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    timer* t = new counted(&gone);
    t->set_interval(10);
    t->set_repeat(1);
    manager().add_timer(t);
    t->start();
    t->del_ref();
    clock.advance(10);
    frame();  // fires, finishes, stop queued
    EXPECT_FALSE(gone);
    frame();  // the removal drops the last reference
    EXPECT_TRUE(gone);
}

}  // namespace
