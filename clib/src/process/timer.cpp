#include "clib/process/timer.h"

#include <boost/serialization/singleton.hpp>

#include "clib/base/tick.h"

namespace clib {

using timer_manager_singleton = boost::serialization::singleton<timer_manager_ex>;

namespace {
std::uint64_t now_ms() {
    std::int64_t t = get_tick();
    return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

void queue_change(timer_manager_ex::op_code op, timer* t) {
    // During exit the manager may be gone; there is nothing left to schedule.
    if (!timer_manager_singleton::is_destroyed()) timer_manager_ex::get_instance().queue(op, t);
}
}  // namespace

// ---- timer ----

timer::~timer() = default;

void timer::on_timer() {
    if (timer_func_) timer_func_(this);
}

void timer::on_finish() {
    if (finish_func_) finish_func_(this);
}

int timer::start() {
    // A running timer is simply re-armed: the queued change is applied from
    // the state, so its old schedule entry is replaced.
    due_ = now_ms() + interval_;
    state_ = state_running;
    queue_change(timer_manager_ex::op_schedule, this);
    return 1;
}

int timer::pause() {
    state_ = state_paused;
    queue_change(timer_manager_ex::op_unschedule, this);
    return 1;
}

int timer::stop() {
    if (state_ == state_stopped) return 1;
    state_ = state_stopped;
    queue_change(timer_manager_ex::op_remove, this);
    return 1;
}

void timer::tick(std::uint64_t now) {
    if (state_ != state_running) return;
    if (repeat_ != 0) {
        on_timer();
        if (repeat_ >= 1) --repeat_;
        // A callback that paused or stopped the timer has the last word.
        if (state_ != state_running) return;
        if (repeat_ != 0) {
            due_ = now + interval_;
            queue_change(timer_manager_ex::op_schedule, this);
            return;
        }
    }
    on_finish();
    stop();
}

// ---- timer_manager_ex ----

timer_manager_ex& timer_manager_ex::get_instance() { return timer_manager_singleton::get_mutable_instance(); }

timer_manager_ex::timer_manager_ex() { process_manager::get_instance().add(this); }

timer_manager_ex::~timer_manager_ex() { release_all(); }

int timer_manager_ex::add_timer(timer* t) {
    if (!t) return 0;
    if (registered_.insert(t).second) t->add_ref();
    return 1;
}

void timer_manager_ex::queue(op_code op, timer* t) {
    if (!t) return;
    t->add_ref();
    queued_.emplace_back(op, t);
}

bool timer_manager_ex::is_registered(const timer* t) const {
    return registered_.count(const_cast<timer*>(t)) != 0;
}

bool timer_manager_ex::is_scheduled(const timer* t) const {
    return t && index_.count(t->get_id()) != 0;
}

void timer_manager_ex::unschedule(timer* t) {
    auto it = index_.find(t->get_id());
    if (it == index_.end()) return;
    schedule_.erase(it->second);
    index_.erase(it);
}

void timer_manager_ex::update(std::uint32_t) {
    // 1. Queued changes, in order, each from the timer's state now.
    std::vector<std::pair<op_code, timer*>> ops;
    ops.swap(queued_);
    for (auto& op : ops) {
        timer* t = op.second;
        auto reg = registered_.find(t);
        if (reg != registered_.end()) {
            unschedule(t);
            switch (t->get_state()) {
            case timer::state_running: {
                auto entry = schedule_.emplace(t->get_due_time(), t);  // after equal due times
                index_[t->get_id()] = entry;
                break;
            }
            case timer::state_stopped:
                registered_.erase(reg);
                t->del_ref();
                break;
            default:  // new or paused: off the schedule
                break;
            }
        }
        t->del_ref();
    }

    // 2. Fire what is due. Changes made by callbacks are only queued, so the
    // schedule does not move under this walk.
    const std::uint64_t now = now_ms();
    while (!schedule_.empty() && schedule_.begin()->first <= now) {
        timer* t = schedule_.begin()->second;
        schedule_.erase(schedule_.begin());
        index_.erase(t->get_id());
        ref_ptr<timer> hold = ref_ptr<timer>::share(t);
        t->tick(now);
    }
}

void timer_manager_ex::release_all() {
    schedule_.clear();
    index_.clear();
    std::vector<std::pair<op_code, timer*>> ops;
    ops.swap(queued_);
    std::set<timer*> regs;
    regs.swap(registered_);
    for (auto& op : ops) op.second->del_ref();
    for (timer* t : regs) t->del_ref();
}

}  // namespace clib
