#pragma once
// Background work items and the manager that runs them on a worker thread
// and hands their results back to the main thread once a frame.
#include <boost/function.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "clib/object/refobject.h"

namespace clib {

class task : public refobject {
public:
    // Work runs on the worker side and answers true for success; completion
    // and failure run on the main thread inside taskmanager::update.
    using callback = boost::function1<bool, task*>;

    task(std::uint32_t id, callback work, callback on_complete, callback on_failed, callback spare = callback());
    ~task() override;

    // Key in the manager's table: the task's full address.
    std::uint64_t get_key() const { return key_; }
    // The creator's own number (0 for tasks the libraries make).
    std::uint32_t get_task_id() const { return task_id_; }

    const callback& get_work() const { return work_; }
    const callback& get_on_complete() const { return on_complete_; }
    const callback& get_on_failed() const { return on_failed_; }
    // Kept for the creator; the manager never calls it.
    const callback& get_spare() const { return spare_; }

private:
    std::uint64_t key_;
    std::uint32_t task_id_;
    callback work_;
    callback spare_;
    callback on_complete_;
    callback on_failed_;
};

// Starts a thread running body; false when the system cannot create one.
// Tests replace it to simulate a system out of threads.
using thread_launcher = bool (*)(std::thread& out, std::function<void()> body);
// Called by add_task between recording a task and queueing it for the shared
// worker. Tests use it to widen that gap.
using add_task_pause = void (*)(task* t);

// The singleton boost::serialization::singleton<clib::taskmanager>.
class taskmanager {
public:
    taskmanager();
    ~taskmanager();  // stop()
    taskmanager(const taskmanager&) = delete;
    taskmanager& operator=(const taskmanager&) = delete;

    static taskmanager& get_instance();

    // 0 for null. own_thread == 1 runs the task at once on a new thread of
    // its own (when none can be made it is queued for the shared worker
    // instead). Otherwise the task is queued and the shared worker started
    // if needed. 0 when no thread could run the task (nothing is kept);
    // 1 otherwise. The caller keeps its own reference.
    int add_task(task* t, std::uint32_t own_thread = 0);

    // Main thread, once a frame: failure callables of failed tasks, then
    // completion callables of completed ones, each in finishing order, with
    // no manager lock held (a callable may add tasks). Returns 1.
    int update(std::uint32_t time = 0);

    // Stops the worker and joins it and every task thread; tasks still
    // waiting are released unrun, finished ones without their callables.
    // A later add_task starts a new worker.
    void stop();

    bool worker_running() const { return running_.load(std::memory_order_acquire); }
    // Tasks queued, not yet taken by the worker.
    std::size_t pending_count() const;
    // Tasks in the table (queued on the shared worker, not yet released).
    std::size_t table_count() const;

    static void set_thread_launcher(thread_launcher launcher);  // null: the default
    static void set_add_task_pause(add_task_pause pause);         // null: none

private:
    struct own_thread;
    void run_task(task* t);
    void worker_loop();
    bool ensure_worker();  // worker lock held by the caller
    void reap_threads(bool all);
    void drop_from_table(task* t);

    mutable std::mutex queue_mutex_;
    std::vector<task*> pending_;

    mutable std::mutex table_mutex_;
    std::unordered_map<std::uint64_t, task*> table_;

    std::mutex completed_mutex_;
    std::vector<task*> completed_;

    std::mutex failed_mutex_;
    std::vector<task*> failed_;

    std::mutex worker_mutex_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<own_thread>> threads_;  // under worker_mutex_
};

}  // namespace clib
