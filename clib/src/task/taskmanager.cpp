/*
 * Runs reference-counted tasks away from the caller's thread and reports their outcome back on the
 * thread that calls update. add_task either starts a thread for the task alone or records it in
 * table_ and queues it in pending_ for one shared worker, which polls the queue. run_task calls
 * the work, then hands the task to completed_ on success, or to failed_ when it failed and has a
 * failure callable. update drains both lists, fires the callables and joins finished per-task
 * threads. Every container holds its own reference, taken with add_ref before the task goes in and
 * given back with del_ref when it leaves; stop releases whatever is left in each.
 */
#include <algorithm>
#include <boost/serialization/singleton.hpp>
#include <chrono>
#include <system_error>

#include "clib/base/log.h"
#include "clib/task/task.h"

namespace clib {

// ---- task ----

task::task(std::uint32_t id, callback work, callback on_complete, callback on_failed, callback spare)
    : key_(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this))),
      task_id_(id),
      work_(std::move(work)),
      spare_(std::move(spare)),
      on_complete_(std::move(on_complete)),
      on_failed_(std::move(on_failed)) {}

task::~task() = default;

// ---- taskmanager ----

namespace {

// std::thread reports a thread that cannot be started by throwing std::system_error; this turns
// that into false.
bool default_launcher(std::thread& out, std::function<void()> body) {
    try {
        out = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// A null launcher means default_launcher is used; the pause hook, when set, runs inside add_task
// between recording a task and queueing it.
std::atomic<thread_launcher> g_launcher{nullptr};
std::atomic<add_task_pause> g_add_task_pause{nullptr};

bool launch(std::thread& out, std::function<void()> body) {
    thread_launcher l = g_launcher.load(std::memory_order_acquire);
    return (l ? l : default_launcher)(out, std::move(body));
}

void release_all(std::vector<task*>& tasks) {
    // Gives back the one reference the vector held for each task.
    for (task* t : tasks) t->del_ref();
    tasks.clear();
}

}  // namespace

// done is set by the thread as its last step, so reap_threads knows the join will not wait on
// running work.
struct taskmanager::own_thread {
    std::thread thread;
    std::atomic<bool> done{false};
};

using taskmanager_singleton = boost::serialization::singleton<taskmanager>;

taskmanager& taskmanager::get_instance() { return taskmanager_singleton::get_mutable_instance(); }

void taskmanager::set_thread_launcher(thread_launcher launcher) {
    g_launcher.store(launcher, std::memory_order_release);
}

void taskmanager::set_add_task_pause(add_task_pause pause) { g_add_task_pause.store(pause, std::memory_order_release); }

// The argument is only the initial bucket count of the key-to-task map.
taskmanager::taskmanager() : table_(11) {}

taskmanager::~taskmanager() { stop(); }

std::size_t taskmanager::pending_count() const {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    return pending_.size();
}

std::size_t taskmanager::table_count() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    return table_.size();
}

// The entry is removed only when it still maps to this very task. Tasks run on their own thread
// are never recorded, and for them nothing happens. The table's reference is given back after the
// lock is released, so nothing the release does runs under table_mutex_.
void taskmanager::drop_from_table(task* t) {
    task* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(table_mutex_);
        auto it = table_.find(t->get_key());
        if (it != table_.end() && it->second == t) {
            dropped = it->second;
            table_.erase(it);
        }
    }
    if (dropped) dropped->del_ref();
}

void taskmanager::run_task(task* t) {
    const task::callback& work = t->get_work();
    // With no work, there is nothing to report, so no callable fires.
    if (work.empty()) {
        // Nothing to do and nothing to report: just release it.
        drop_from_table(t);
        return;
    }
    bool ok = false;
    try {
        // A throwing work is logged and counts as a failure.
        ok = work(t);
    } catch (const std::exception& e) {
        debug_log("[task] work of task %u threw: %s", t->get_task_id(), e.what());
    } catch (...) {
        debug_log("[task] work of task %u threw", t->get_task_id());
    }
    if (ok) {
        // The completed list takes its own reference. The task stays in the table until update
        // moves it out.
        t->add_ref();
        std::lock_guard<std::mutex> lock(completed_mutex_);
        completed_.push_back(t);
        return;
    }
    // A failed task with no failure callable is just dropped; with one, the failed list holds it
    // until update fires the callable.
    if (!t->get_on_failed().empty()) {
        t->add_ref();
        std::lock_guard<std::mutex> lock(failed_mutex_);
        failed_.push_back(t);
    }
    drop_from_table(t);
}

void taskmanager::worker_loop() {
    // Tasks still queued when stopping_ is set are not run here; stop releases them.
    while (!stopping_.load(std::memory_order_acquire)) {
        task* t = nullptr;
        {
            std::lock_guard<std::mutex> lock(queue_mutex_);
            if (!pending_.empty()) {
                t = pending_.front();
                // Erasing the front keeps the queue first-in, first-out.
                pending_.erase(pending_.begin());
            }
        }
        if (t) {
            run_task(t);
            // run_task's handing to other lists took separate references, so this release cannot
            // end the task while those hold it.
            t->del_ref();  // the queue's reference
        }
        // Polls rather than waits: one task per pass, 1 ms apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Called with worker_mutex_ held. A worker that is joinable but not running means stop is in
// progress, and no second worker is started.
bool taskmanager::ensure_worker() {
    if (running_.load(std::memory_order_acquire)) return true;
    if (worker_.joinable()) return false;  // stopping; stop() joins it
    if (!launch(worker_, [this] { worker_loop(); })) return false;
    // running_ is set only after a successful launch, so a failed launch is tried again on the
    // next add_task.
    running_.store(true, std::memory_order_release);
    return true;
}

void taskmanager::reap_threads(bool all) {
    std::vector<std::unique_ptr<own_thread>> finished;
    {
        std::lock_guard<std::mutex> lock(worker_mutex_);
        // Threads for which the predicate is true are kept and moved to the front; with all set
        // the predicate is false for every thread, so all are joined.
        auto keep = std::partition(threads_.begin(), threads_.end(), [all](const std::unique_ptr<own_thread>& th) {
            return !all && !th->done.load(std::memory_order_acquire);
        });
        std::move(keep, threads_.end(), std::back_inserter(finished));
        threads_.erase(keep, threads_.end());
    }
    // Joins happen after worker_mutex_ is released, so add_task is not held up while a thread
    // finishes.
    for (auto& th : finished)
        if (th->thread.joinable()) th->thread.join();
}

int taskmanager::add_task(task* t, std::uint32_t own) {
    if (!t) return 0;
    if (own == 1) {
        // The record lives on the heap, so raw stays valid after rec is moved into threads_.
        auto rec = std::make_unique<own_thread>();
        own_thread* raw = rec.get();
        // The thread's reference is taken before launch, because the thread may run and release it
        // at once.
        t->add_ref();  // the thread's reference
        // Holding worker_mutex_ keeps stop from setting stopping_ or reaping between this check
        // and the push into threads_.
        std::lock_guard<std::mutex> lock(worker_mutex_);
        if (!stopping_.load(std::memory_order_acquire) &&
            launch(rec->thread, [this, t, raw] {
                run_task(t);
                t->del_ref();
                raw->done.store(true, std::memory_order_release);
            })) {
            threads_.push_back(std::move(rec));
            return 1;
        }
        // Giving back the thread's reference after a refused launch or during a stop; the task
        // then goes to the shared worker, which returns 0 while stopping.
        t->del_ref();
        // No thread of its own: the shared worker takes it below.
    }

    // Recorded before it is queued: once queued the worker may run and
    // release it at any moment, and the release must find the record.
    bool in_table = false;
    {
        std::lock_guard<std::mutex> lock(table_mutex_);
        // A task already in the table, as when it is added twice, keeps its single entry and gains
        // no second table reference.
        in_table = table_.emplace(t->get_key(), t).second;
    }
    if (in_table) t->add_ref();
    // The pause hook sees the task recorded but not yet queued.
    if (add_task_pause pause = g_add_task_pause.load(std::memory_order_acquire)) pause(t);
    // This reference belongs to the queue and is given back by worker_loop after running the task.
    t->add_ref();
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        pending_.push_back(t);
    }

    bool started;
    {
        std::lock_guard<std::mutex> lock(worker_mutex_);
        // No worker is started once stopping_ is set, so a task added during stop is taken back
        // out.
        started = !stopping_.load(std::memory_order_acquire) && ensure_worker();
    }
    if (started) return 1;

    // No worker can run it: take it back out, keeping nothing.
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // Searching from the back finds the copy just pushed. std::next(it).base() turns the
        // reverse iterator into a forward one at the same element.
        auto it = std::find(pending_.rbegin(), pending_.rend(), t);
        if (it != pending_.rend()) {
            pending_.erase(std::next(it).base());
            queued = true;
        }
    }
    if (queued) t->del_ref();
    if (in_table) drop_from_table(t);
    debug_log("[task] no thread to run task %u", t->get_task_id());
    return 0;
}

// The argument is unused and the result is always 1.
int taskmanager::update(std::uint32_t) {
    std::vector<task*> failed;
    {
        std::lock_guard<std::mutex> lock(failed_mutex_);
        // Swapping the list out lets callables run without the lock, so they may add tasks or fail
        // again without deadlock.
        failed.swap(failed_);
    }
    // Failed tasks were already dropped from the table in run_task; only the list's reference
    // remains to release.
    for (task* t : failed) {
        try {
            if (!t->get_on_failed().empty()) t->get_on_failed()(t);
        } catch (...) {
            debug_log("[task] failure callable of task %u threw", t->get_task_id());
        }
        t->del_ref();
    }

    std::vector<task*> completed;
    {
        std::lock_guard<std::mutex> lock(completed_mutex_);
        completed.swap(completed_);
    }
    for (task* t : completed) {
        // Completed tasks leave the table before on_complete runs, so the callable sees the task
        // no longer recorded.
        drop_from_table(t);
        try {
            if (!t->get_on_complete().empty()) t->get_on_complete()(t);
        } catch (...) {
            debug_log("[task] completion callable of task %u threw", t->get_task_id());
        }
        t->del_ref();
    }

    reap_threads(false);
    return 1;
}

void taskmanager::stop() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(worker_mutex_);
        // stopping_ is set under worker_mutex_ so add_task and ensure_worker cannot start new
        // threads once the worker is taken.
        stopping_.store(true, std::memory_order_release);
        worker.swap(worker_);
    }
    // Joined outside the lock, since the worker may still be running a task that calls add_task.
    if (worker.joinable()) worker.join();
    reap_threads(true);

    std::vector<task*> pending, completed, failed;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        pending.swap(pending_);
    }
    std::unordered_map<std::uint64_t, task*> table;
    {
        std::lock_guard<std::mutex> lock(table_mutex_);
        table.swap(table_);
    }
    {
        std::lock_guard<std::mutex> lock(completed_mutex_);
        completed.swap(completed_);
    }
    {
        std::lock_guard<std::mutex> lock(failed_mutex_);
        failed.swap(failed_);
    }
    // Each container's reference is released once; the table's entries release the table's own
    // reference.
    release_all(pending);
    release_all(completed);
    release_all(failed);
    for (auto& entry : table) entry.second->del_ref();

    std::lock_guard<std::mutex> lock(worker_mutex_);
    // Both flags are cleared so the manager can be used again: the next add_task starts a fresh
    // worker.
    running_.store(false, std::memory_order_release);
    stopping_.store(false, std::memory_order_release);
}

}  // namespace clib
