// Background tasks: work on the worker (or an own) thread, callbacks on the
// main thread inside update, and a clean stop.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "clib/process/timer.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "clib/task/task.h"
#include "frame_pump.h"

namespace {

using clib::ref_ptr;
using clib::task;
using clib::taskmanager;
using namespace std::chrono_literals;

// Frame options with process_manager off; pump_until below uses them with a 5 second limit.
test_support::frame_options tasks_only() {
    test_support::frame_options o;
    o.process_manager = false;
    return o;
}

bool pump_until(const std::function<bool()>& done) {
    return test_support::pump_until(done, std::chrono::milliseconds(5000), tasks_only());
}

// Waits (bounded) for a flag set by another thread.
bool wait_for(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 5000ms) {
    // Polls every millisecond and gives up after limit, so a worker that never sets the flag fails
    // the test instead of hanging it.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class TaskTest : public ::testing::Test {
protected:
    // stop in SetUp and TearDown starts each test without a worker or tasks left from another; the
    // launcher and pause hooks are static and are reset as well.
    void SetUp() override { tm().stop(); }
    void TearDown() override {
        taskmanager::set_thread_launcher(nullptr);
        taskmanager::set_add_task_pause(nullptr);
        tm().stop();
    }
    static taskmanager& tm() { return taskmanager::get_instance(); }

    ref_ptr<task> make(task::callback work, task::callback done = {}, task::callback failed = {}, std::uint32_t id = 0) {
        // adopt takes over the reference new created, so the test holds exactly one, and a count
        // of 1 later means the manager has let go.
        return ref_ptr<task>::adopt(new task(id, std::move(work), std::move(done), std::move(failed)));
    }
};

TEST_F(TaskTest, WorkRunsOffTheMainThreadAndCallbacksOnlyInsideUpdate) {
    const std::thread::id main_id = std::this_thread::get_id();
    std::atomic<bool> worked{false};
    std::thread::id work_thread, done_thread;
    int done_calls = 0;
    bool in_update = false;
    auto t = make(
        [&](task*) {
            work_thread = std::this_thread::get_id();
            worked = true;
            return true;
        },
        [&](task* self) {
            done_thread = std::this_thread::get_id();
            EXPECT_TRUE(in_update);
            EXPECT_EQ(self->get_task_id(), 7u);
            ++done_calls;
            return true;
        },
        {}, 7);
    // A null task is refused with 0; a real one is accepted with 1.
    EXPECT_EQ(tm().add_task(nullptr, 0), 0);
    ASSERT_EQ(tm().add_task(t.get(), 0), 1);
    ASSERT_TRUE(wait_for(worked));
    // The short sleep gives a completion that wrongly ran outside update time to show up before
    // the check.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(done_calls, 0);  // finished, but nothing runs until update
    EXPECT_NE(work_thread, main_id);

    // in_update lets the completion check that it runs inside update.
    in_update = true;
    tm().update(0);
    in_update = false;
    EXPECT_EQ(done_calls, 1);
    EXPECT_EQ(done_thread, main_id);
    EXPECT_EQ(tm().table_count(), 0u);
    EXPECT_EQ(t->get_ref_count(), 1);  // only the creator's reference is left
}

TEST_F(TaskTest, OutcomesDecideWhichCallableRuns) {
    struct outcome_case {
        const char* label;
        bool has_work;
        bool result;
        bool has_failed;
        int expect_done, expect_failed;
        bool throws = false;
    };
    // done runs only when work returns true; failed runs when work returns false or throws, and
    // only if given; with no work neither callable runs.
    const outcome_case cases[] = {
        {"success", true, true, true, 1, 0},
        {"failure", true, false, true, 0, 1},
        {"failure without a failure callable", true, false, false, 0, 0},
        {"no work at all", false, true, true, 0, 0},
        {"work that throws counts as failed", true, true, true, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<bool> ran{false};
        int done = 0, failed = 0;
        task::callback work;
        if (c.has_work)
            work = [&, c](task*) {
                ran = true;
                if (c.throws) throw std::runtime_error("work failed");
                return c.result;
            };
        task::callback on_failed;
        if (c.has_failed) on_failed = [&](task*) { return ++failed, true; };
        auto t = make(work, [&](task*) { return ++done, true; }, on_failed);
        ASSERT_EQ(tm().add_task(t.get(), 0), 1);
        // Done when the manager holds nothing of the task any more.
        ASSERT_TRUE(pump_until([&] { return t->get_ref_count() == 1; }));
        // One more update runs a completion queued just before the manager dropped its last
        // reference.
        tm().update(0);
        EXPECT_EQ(done, c.expect_done);
        EXPECT_EQ(failed, c.expect_failed);
        EXPECT_EQ(ran.load(), c.has_work);
        EXPECT_EQ(tm().table_count(), 0u);
        EXPECT_EQ(tm().pending_count(), 0u);
    }
}

// Gives the worker every chance to take and finish whatever is queued before
// add_task goes on: waits until nothing is queued and the manager holds no
// reference to the task beyond its table record.
void let_the_worker_run(task* t) {
    auto& m = taskmanager::get_instance();
    auto end = std::chrono::steady_clock::now() + 2s;
    // The test's reference plus one per table record: with only t in play, 2 while its record is
    // in the table and 1 once it is gone. Bounded at 2 s, so a stuck worker only slows the test.
    while (std::chrono::steady_clock::now() < end &&
           !(m.pending_count() == 0 && t->get_ref_count() == 1 + static_cast<int>(m.table_count())))
        std::this_thread::sleep_for(1ms);
}

TEST_F(TaskTest, ATaskTheWorkerFinishesWhileAddTaskIsStillRunningLeavesNothingBehind) {
    // Start the worker, so it polls the queue while add_task runs.
    std::atomic<bool> warm{false};
    auto first = make([&](task*) { return warm = true; });
    ASSERT_EQ(tm().add_task(first.get(), 0), 1);
    ASSERT_TRUE(wait_for(warm));
    ASSERT_TRUE(pump_until([&] { return first->get_ref_count() == 1; }));

    struct gap_case {
        const char* label;
        bool has_work;
    };
    for (const gap_case& c : {gap_case{"no work", false}, gap_case{"failed work", true}}) {
        SCOPED_TRACE(c.label);
        task::callback work;
        if (c.has_work) work = [](task*) { return false; };
        auto t = make(work);
        // The pause hook runs inside add_task; it is unset at once so it affects only this one
        // call.
        taskmanager::set_add_task_pause(&let_the_worker_run);
        ASSERT_EQ(tm().add_task(t.get(), 0), 1);
        taskmanager::set_add_task_pause(nullptr);
        // A reference the manager never drops shows up as "refs N" with N above 1.
        EXPECT_TRUE(pump_until([&] { return t->get_ref_count() == 1; })) << "refs " << t->get_ref_count();
        EXPECT_EQ(tm().table_count(), 0u);
    }
}

TEST_F(TaskTest, QueuedTasksRunAndCompleteInArrivalOrder) {
    std::mutex m;
    std::vector<int> worked;
    std::vector<int> completed;
    std::vector<ref_ptr<task>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(make(
            [&, i](task*) {
                // Work runs on the worker thread, so this vector needs the lock; completions run
                // on this thread inside update.
                std::lock_guard<std::mutex> lock(m);
                worked.push_back(i);
                return true;
            },
            [&, i](task*) { return completed.push_back(i), true; }));
        ASSERT_EQ(tm().add_task(tasks.back().get(), 0), 1);
    }
    ASSERT_TRUE(pump_until([&] { return completed.size() == 5; }));
    EXPECT_EQ(worked, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(completed, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(TaskTest, ACompletionCallableMayQueueTheNextTask) {
    int chain = 0;
    // step(n) gives a completion that queues one more task carrying step(n-1) until n is 0:
    // step(3) makes four completions, chain counting 1 to 4, each adding its task from inside
    // update.
    std::function<task::callback(int)> step = [&](int left) -> task::callback {
        return [&, left](task*) {
            ++chain;
            if (left > 0) {
                auto next = make([](task*) { return true; }, step(left - 1));
                EXPECT_EQ(tm().add_task(next.get(), 0), 1);
            }
            return true;
        };
    };
    auto first = make([](task*) { return true; }, step(3));
    tm().add_task(first.get(), 0);
    ASSERT_TRUE(pump_until([&] { return chain == 4; }));
}

TEST_F(TaskTest, OwnThreadTasksRunConcurrently) {
    // Each of three tasks waits until all three are running: only possible
    // when they run at the same time (bounded, so a failure cannot hang).
    std::atomic<int> running{0};
    // met counts the tasks that saw all three running; it reaches 3 only when none waited out the
    // 5 s limit.
    std::atomic<int> met{0};
    std::mutex ids_mutex;
    std::vector<std::thread::id> ids;
    auto work = [&](task*) {
        {
            std::lock_guard<std::mutex> lock(ids_mutex);
            ids.push_back(std::this_thread::get_id());
        }
        ++running;
        auto end = std::chrono::steady_clock::now() + 5s;
        while (running.load() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        if (running.load() >= 3) ++met;
        return true;
    };
    int done = 0;
    std::vector<ref_ptr<task>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back(make(work, [&](task*) { return ++done, true; }));
        ASSERT_EQ(tm().add_task(tasks.back().get(), 1), 1);
    }
    EXPECT_EQ(tm().table_count(), 0u);  // own-thread tasks skip the table
    ASSERT_TRUE(pump_until([&] { return done == 3; }));
    EXPECT_EQ(met.load(), 3);
    std::sort(ids.begin(), ids.end());
    // sort then unique leaves no duplicate only when the three thread ids differ.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// A launcher that refuses every thread, so mode 1 cannot get a thread of its own.
bool failing_launcher(std::thread&, std::function<void()>) { return false; }

TEST_F(TaskTest, WithoutThreadsOwnThreadTasksFallBackAndAddTaskReportsFailure) {
    // Start the shared worker, then make new threads impossible.
    std::atomic<bool> first_ran{false};
    std::thread::id worker_id;
    auto first = make([&](task*) { worker_id = std::this_thread::get_id(); first_ran = true; return true; });
    ASSERT_EQ(tm().add_task(first.get(), 0), 1);
    ASSERT_TRUE(wait_for(first_ran));
    // Set only after the worker is running, so the worker stays and only new threads fail.
    taskmanager::set_thread_launcher(&failing_launcher);

    std::thread::id fallback_id;
    bool done = false;
    auto own = make([&](task*) { fallback_id = std::this_thread::get_id(); return true; },
                    [&](task*) { return done = true; });
    EXPECT_EQ(tm().add_task(own.get(), 1), 1);
    ASSERT_TRUE(pump_until([&] { return done; }));
    // The own-thread task ran on the shared worker instead.
    EXPECT_EQ(fallback_id, worker_id);

    // With the worker stopped nothing can run the task: 0, and nothing kept.
    tm().stop();
    for (std::uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        auto lost = make([](task*) { return true; });
        EXPECT_EQ(tm().add_task(lost.get(), mode), 0);
        // A refused task keeps only the caller's reference.
        EXPECT_EQ(lost->get_ref_count(), 1);
        EXPECT_EQ(tm().pending_count(), 0u);
        EXPECT_EQ(tm().table_count(), 0u);
        EXPECT_FALSE(tm().worker_running());
    }
}

TEST_F(TaskTest, StopJoinsTheThreadsAndReleasesWaitingTasks) {
    std::atomic<bool> release{false};
    std::atomic<bool> busy{false};
    // Holds its thread until release is set, at most 5 s.
    auto blocker = [&](task*) {
        busy = true;
        auto end = std::chrono::steady_clock::now() + 5s;
        while (!release.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return true;
    };
    int callbacks = 0;
    auto running = make(blocker, [&](task*) { return ++callbacks, true; });
    auto own = make(blocker, [&](task*) { return ++callbacks, true; });
    auto waiting = make([](task*) { return true; }, [&](task*) { return ++callbacks, true; });
    tm().add_task(running.get(), 0);
    tm().add_task(own.get(), 1);
    ASSERT_TRUE(wait_for(busy));
    // Queued behind running, so it is still waiting when stop comes.
    tm().add_task(waiting.get(), 0);

    // stop blocks while joining threads held in blocker; this thread lets them finish after 20 ms.
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release = true;
    });
    tm().stop();  // returns only once the worker and the task thread are joined
    releaser.join();
    EXPECT_FALSE(tm().worker_running());
    tm().update(0);
    EXPECT_EQ(callbacks, 0);  // finished work after a stop reports nothing
    // Each task is back to the test's one reference: stop released the manager's, whether the work
    // ran or not.
    for (auto* t : {running.get(), own.get(), waiting.get()}) EXPECT_EQ(t->get_ref_count(), 1);

    // A later task starts a new worker.
    bool done = false;
    auto again = make([](task*) { return true; }, [&](task*) { return done = true; });
    ASSERT_EQ(tm().add_task(again.get(), 0), 1);
    ASSERT_TRUE(pump_until([&] { return done; }));
}

TEST_F(TaskTest, TasksWhoseAddressesShareTheLow32BitsAreKeptApart) {
    // Two tasks placed 2^32 bytes apart: a key cut to 32 bits would make them
    // collide in the table of queued tasks.
    void* blocks[2] = {nullptr, nullptr};
    std::uintptr_t base = 0x7e9000000000ull;
    // Up to 16 base addresses are tried, each moved on by a fixed stride; for each, two pages
    // 1<<32 bytes apart are asked for at exact addresses.
    for (int attempt = 0; attempt < 16 && !blocks[1]; ++attempt, base += 0x20000000000ull) {
        for (int i = 0; i < 2; ++i) {
            void* want = reinterpret_cast<void*>(base + (std::uintptr_t(i) << 32));
            // MAP_FIXED_NOREPLACE fails rather than replace a mapping already there; a result
            // other than want is still released and the attempt given up, so only an exact pair is
            // used.
            void* got = mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (got == MAP_FAILED || got != want) {
                if (got != MAP_FAILED) munmap(got, 4096);
                if (i == 1) munmap(blocks[0], 4096);
                blocks[0] = blocks[1] = nullptr;
                break;
            }
            blocks[i] = got;
        }
    }
    if (!blocks[1]) GTEST_SKIP() << "no free address pair 2^32 apart";

    std::atomic<bool> hold{true};
    std::atomic<bool> started{false};
    int done = 0;
    auto work = [&](task*) {
        started = true;
        while (hold.load()) std::this_thread::sleep_for(1ms);
        return true;
    };
    // Placement new builds the tasks in the mapped pages, so the checks below see keys equal in
    // the low 32 bits yet different overall.
    task* a = new (blocks[0]) task(1, work, [&](task*) { return ++done, true; }, {});
    task* b = new (blocks[1]) task(2, work, [&](task*) { return ++done, true; }, {});
    EXPECT_EQ(a->get_key() & 0xFFFFFFFFu, b->get_key() & 0xFFFFFFFFu);
    EXPECT_NE(a->get_key(), b->get_key());
    // a starts and then holds the worker on hold, so b stays queued and both records sit in the
    // table at once.
    tm().add_task(a, 0);
    ASSERT_TRUE(wait_for(started));
    tm().add_task(b, 0);
    EXPECT_EQ(tm().table_count(), 2u);
    hold = false;
    ASSERT_TRUE(pump_until([&] { return done == 2; }));
    EXPECT_EQ(tm().table_count(), 0u);
    // The test's own reference is the last one once the worker has let go of
    // its own (it may do so just after the completion ran); the memory is not
    // the pool's.
    EXPECT_TRUE(pump_until([&] { return a->get_ref_count() == 1 && b->get_ref_count() == 1; }));
    // The tasks were not made with new, so they are destroyed by hand and their pages unmapped.
    a->~task();
    b->~task();
    munmap(blocks[0], 4096);
    munmap(blocks[1], 4096);
}

// A timer that calls the scripts when it goes, as the application's do.
struct farewell_timer : clib::timer {
    explicit farewell_timer(int* status) : status(status) {}
    ~farewell_timer() override {
        // Runs when the timer is destroyed: the result of the script's bye goes to *status, or
        // -100 when the engine is already gone.
        clib::script_engine* e = clib::script_engine_manager::get_instance().get_engine("shutdown_test");
        *status = e ? e->call_func("bye", 0) : -100;
    }
    int* status;
};

TEST_F(TaskTest, ShutdownStopsTheWorkerThenTimersThenScripts) {
    clib::script_engine* engine = clib::script_engine_manager::get_instance().find_engine("shutdown_test");
    ASSERT_EQ(engine->start(), 1);
    const char code[] = "function bye() end";
    // sizeof code - 1 leaves out the terminating nul.
    ASSERT_EQ(engine->run_buffer("bye", code, sizeof code - 1), 1);

    int farewell_status = 1;
    auto* t = new farewell_timer(&farewell_status);
    clib::timer_manager_ex::get_instance().add_timer(t);
    // The test drops its reference; the timer is destroyed when the manager lets it go, at
    // shutdown in this test.
    t->del_ref();

    std::atomic<bool> busy{false};
    auto slow = make([&](task*) {
        busy = true;
        std::this_thread::sleep_for(10ms);
        return true;
    });
    tm().add_task(slow.get(), 0);
    // The same task is queued on the worker and on an own thread, so shutdown has to stop both the
    // worker and a task thread.
    tm().add_task(slow.get(), 1);
    ASSERT_TRUE(wait_for(busy));

    clib::shutdown_runtime();
    EXPECT_FALSE(tm().worker_running());
    // A count of 1 shows both runs have let go of the task.
    EXPECT_EQ(slow->get_ref_count(), 1);
    EXPECT_EQ(clib::timer_manager_ex::get_instance().registered_count(), 0u);
    EXPECT_EQ(farewell_status, 0);  // the timer went while its script engine was still open
    EXPECT_EQ(clib::script_engine_manager::get_instance().get_engine("shutdown_test"), nullptr);
    clib::shutdown_runtime();  // again: nothing left to do
}

}  // namespace
