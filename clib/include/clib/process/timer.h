#pragma once
// Timers fired from the millisecond tick, and the per-frame process that
// keeps them ordered by due time.
//
// Every change to the schedule (start, pause, stop) is queued and applied at
// the start of the manager's next update, so a timer callback may start,
// pause or stop any timer, itself included, without disturbing the firing
// loop. A queued change is applied from the timer's state at that moment, so
// the last call of a frame wins: stop then start keeps the timer running.
#include <boost/function.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "clib/object/refobject.h"
#include "clib/process/process.h"

namespace clib {

class timer : public refobject {
public:
    using callback = boost::function<void(timer*)>;

    enum state_type : std::uint32_t { state_new = 0, state_running = 1, state_paused = 2, state_stopped = 3 };

    timer() = default;
    ~timer() override;

    // Called by the manager when the timer is due. Only a running timer acts:
    // with a repeat count not 0 it calls on_timer and counts down; while
    // firings remain (and the callback neither paused nor stopped it) it is
    // started again. When the count has run out it calls on_finish, then stop.
    virtual void tick(std::uint64_t now);
    // Call the timer callable / the finish callable when set.
    virtual void on_timer();
    virtual void on_finish();

    void set_interval(std::uint32_t ms) { interval_ = ms; }
    std::uint32_t get_interval() const { return interval_; }
    // Firings still to come; negative = without end. Set by the owner.
    void set_repeat(std::int32_t count) { repeat_ = count; }
    std::int32_t get_repeat() const { return repeat_; }

    // Due = now + interval, state running, schedule queued. Returns 1.
    int start();
    // State paused, unschedule queued. Returns 1.
    int pause();
    // Nothing when already stopped; else state stopped and removal queued. Returns 1.
    int stop();

    std::uint64_t get_due_time() const { return due_; }
    std::uint32_t get_state() const { return state_; }

    void set_timer_func(callback f) { timer_func_ = std::move(f); }
    void set_finish_func(callback f) { finish_func_ = std::move(f); }

private:
    callback timer_func_;
    callback finish_func_;
    std::uint32_t state_ = state_new;
    std::uint64_t due_ = 0;
    std::int32_t repeat_ = 0;
    std::uint32_t interval_ = 0;
};

// The singleton boost::serialization::singleton<clib::timer_manager_ex>; it
// registers itself with the process manager when constructed. Main thread
// only; nothing is locked.
class timer_manager_ex : public process {
public:
    enum op_code : std::uint32_t { op_schedule = 0, op_unschedule = 1, op_remove = 2 };

    timer_manager_ex();
    ~timer_manager_ex() override;
    timer_manager_ex(const timer_manager_ex&) = delete;
    timer_manager_ex& operator=(const timer_manager_ex&) = delete;

    static timer_manager_ex& get_instance();

    // 0 for null; otherwise keeps the timer (one reference) and returns 1.
    // Only registered timers are ever scheduled.
    int add_timer(timer* t);
    // Applies the queued changes, then ticks every due timer in due-time
    // order (equal due times in the order they were scheduled).
    void update(std::uint32_t ms) override;

    // Queues a change for the next update, holding a reference (used by timer).
    void queue(op_code op, timer* t);

    // Drops every timer and queued change (shutdown, and tests).
    void release_all();

    bool is_registered(const timer* t) const;
    bool is_scheduled(const timer* t) const;
    std::size_t registered_count() const { return registered_.size(); }
    std::size_t scheduled_count() const { return schedule_.size(); }

private:
    using schedule_map = std::multimap<std::uint64_t, timer*>;
    void unschedule(timer* t);

    std::set<timer*> registered_;                       // one reference each
    schedule_map schedule_;                             // due time -> timer
    std::map<std::uint64_t, schedule_map::iterator> index_;  // object id -> schedule entry
    std::vector<std::pair<op_code, timer*>> queued_;    // one reference each
};

}  // namespace clib
