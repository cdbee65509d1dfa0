#pragma once
// Timers for the scripts: a clib::timer whose tick and finish callbacks call
// script functions by name, and the manager that creates them and keeps them
// by id for the gtime module.
//
// A timer of count n >= 1 calls its tick function n times, one interval
// apart, the last call followed at once by the finish function; count 0
// calls only the finish function, after one interval; a negative count ticks
// until stopped. Both functions receive the timer id. Timers are fired by
// clib::timer_manager_ex in the process manager's step of the frame, so
// everything here runs on the main thread.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "clib/process/timer.h"

namespace clib {
class timer_manager_ex;
}

class script_timer : public clib::timer {
public:
    script_timer() = default;
    ~script_timer() override = default;

    // A null name stores the empty name (no call).
    void set_tick_name(const char* name) { tick_name_ = name ? name : ""; }
    void set_finish_name(const char* name) { finish_name_ = name ? name : ""; }
    const std::string& get_tick_name() const { return tick_name_; }
    const std::string& get_finish_name() const { return finish_name_; }

    // Calls the tick function with the timer id, no result asked.
    void on_timer() override;
    // Leaves the manager's table, then calls the finish function (when one
    // is named) with the timer id.
    void on_finish() override;

private:
    std::string tick_name_;
    std::string finish_name_;
};

// The process-wide table of script timers (built on first use). It holds one
// reference on every timer in its table; clib's timer manager holds its own
// while the timer is registered there.
class script_timer_manager {
public:
    script_timer_manager();
    ~script_timer_manager();  // drops the table's references
    script_timer_manager(const script_timer_manager&) = delete;
    script_timer_manager& operator=(const script_timer_manager&) = delete;

    static script_timer_manager& get_instance();

    // Creates, registers and starts a timer: its id, or 0 when the tick name
    // is null or empty (nothing is created) or the registration failed. A
    // null or empty finish name means no finish call.
    std::uint32_t create(const char* tick_name, std::uint32_t interval_ms, std::int32_t count,
                         const char* finish_name = nullptr);
    // clib::timer::start / pause of the timer with that id; false for an
    // unknown id.
    bool start(std::uint64_t id);
    bool pause(std::uint64_t id);
    // Stops the timer for good and drops it from the table; true also for an
    // unknown id.
    bool stop(std::uint64_t id);
    // Takes the timer out of the table and drops the table's reference;
    // false only for null.
    bool remove(script_timer* timer);

    // The timer with that id, lent without a reference; null when unknown.
    script_timer* find(std::uint64_t id) const;
    std::size_t size() const { return table_.size(); }
    // Drops every timer of the table (tests and shutdown); the timers stay
    // registered with clib's timer manager until they stop.
    void release_all();

private:
    std::unordered_map<std::uint64_t, script_timer*> table_;
    clib::timer_manager_ex* timers_;
};
