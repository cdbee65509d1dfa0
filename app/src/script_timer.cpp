/*
 * Script timers call a named script function with the timer's id on each tick, and optionally a
 * finish function at the end. The manager owns one reference per timer in table_, keyed by id.
 * create adds that reference, and stop, on_finish and release_all drop it. So a timer can be found
 * by id only between create and its stop or finish. Each callback holds the timer for its own
 * duration because the script it calls may stop it.
 */
#include "app/script_timer.h"

#include <boost/serialization/singleton.hpp>

#include "app/script_call.h"
#include "clib/object/refobject.h"

// ---- script_timer ----

void script_timer::on_timer() {
    // Held across the call: the tick function may stop this timer.
    auto hold = clib::keep_alive(this);
    // The timer's id is the tick function's one argument.
    call_script_by_path(tick_name_.c_str(), 0, get_id());
}

void script_timer::on_finish() {
    auto hold = clib::keep_alive(this);
    // The timer leaves the table before the finish script runs, so that script already finds its
    // id unknown.
    script_timer_manager::get_instance().remove(this);
    if (!finish_name_.empty()) call_script_by_path(finish_name_.c_str(), 0, get_id());
}

// ---- script_timer_manager ----

using script_timer_manager_singleton = boost::serialization::singleton<script_timer_manager>;

script_timer_manager& script_timer_manager::get_instance() {
    return script_timer_manager_singleton::get_mutable_instance();
}

// timers_ points at the shared timer_manager_ex, which schedules the timers.
script_timer_manager::script_timer_manager() : timers_(&clib::timer_manager_ex::get_instance()) {}

script_timer_manager::~script_timer_manager() { release_all(); }

std::uint32_t script_timer_manager::create(const char* tick_name, std::uint32_t interval_ms, std::int32_t count,
                                           const char* finish_name) {
    // A null or empty tick name creates nothing and returns 0, the id meaning failure.
    if (!tick_name || !*tick_name) return 0;
    // The creating reference goes when this function returns, whatever happens.
    clib::ref_ptr<script_timer> timer = clib::ref_ptr<script_timer>::adopt(new script_timer());
    timer->set_tick_name(tick_name);
    if (finish_name && *finish_name) timer->set_finish_name(finish_name);
    timer->set_interval(interval_ms);
    timer->set_repeat(count);
    // When add_timer refuses, the adopted pointer frees the new timer on return and 0 is returned.
    if (!timers_->add_timer(timer.get())) return 0;
    const std::uint32_t id = timer->get_id();
    // The table's reference is added only when the id was not already in the table.
    if (table_.emplace(id, timer.get()).second) timer->add_ref();
    timer->start();
    return id;
}

script_timer* script_timer_manager::find(std::uint64_t id) const {
    auto it = table_.find(id);
    return it == table_.end() ? nullptr : it->second;
}

bool script_timer_manager::start(std::uint64_t id) {
    script_timer* timer = find(id);
    if (!timer) return false;
    timer->start();
    return true;
}

bool script_timer_manager::pause(std::uint64_t id) {
    script_timer* timer = find(id);
    if (!timer) return false;
    timer->pause();
    return true;
}

bool script_timer_manager::stop(std::uint64_t id) {
    script_timer* timer = find(id);
    // An unknown id counts as already stopped and answers true.
    if (!timer) return true;
    // A stopped timer never runs again: it leaves the table at once, so its
    // id is unknown from now on (start and pause answer false).
    clib::ref_ptr<script_timer> hold = clib::ref_ptr<script_timer>::share(timer);
    timer->stop();
    remove(timer);
    return true;
}

bool script_timer_manager::remove(script_timer* timer) {
    if (!timer) return false;
    auto it = table_.find(timer->get_id());
    // Only the same pointer is erased, so a stale pointer cannot remove another timer now filed
    // under that id.
    if (it != table_.end() && it->second == timer) {
        table_.erase(it);
        timer->del_ref();
    }
    return true;
}

void script_timer_manager::release_all() {
    // Swapping first empties table_ before any del_ref runs, so anything a release sets off sees
    // an empty table.
    std::unordered_map<std::uint64_t, script_timer*> table;
    table.swap(table_);
    for (auto& entry : table) entry.second->del_ref();
}
