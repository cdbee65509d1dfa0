#include "sui/core/seffect_manager.h"

#include <algorithm>

#include "sui/core/seffect.h"
#include "sui/core/smanager.h"

namespace sui {

namespace {

template <class T>
void erase_one(std::vector<T>& v, const T& item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it != v.end()) v.erase(it);
}

}  // namespace

seffect_manager::~seffect_manager() {
    // No list or queue of the UI root holds this runner any more (each holds
    // a reference), so there is nothing to unregister.
    for (seffect_base* e : all_) delete e;
    for (seffect_base* e : retired_) delete e;
}

long seffect_manager::add(seffect_base* effect, long prev) {
    if (!effect) return 0;
    all_.push_back(effect);
    seffect_base* predecessor = nullptr;
    if (prev != 0) {
        for (seffect_base* e : all_) {
            if (e != effect && static_cast<long>(e->get_effect_id()) == prev && !e->is_finished()) {
                predecessor = e;
                break;
            }
        }
    }
    if (predecessor) {
        effect->set_predecessor(predecessor);
        predecessor->add_successor(effect);
    } else {
        active_.push_back(effect);
        if (!registered_) do_register();
    }
    return static_cast<long>(effect->get_effect_id());
}

void seffect_manager::start_effect() {
    running_ = true;
    if (!registered_ && !active_.empty()) do_register();
}

void seffect_manager::stop_effect() {
    running_ = false;
    if (registered_) do_unregister();
}

void seffect_manager::clear_effect() {
    // Deleting the effects may release the owner and its reference to us.
    auto self = clib::keep_alive(this);
    ++generation_;
    if (registered_) do_unregister();
    apply_pending();
    active_.clear();
    pending_.clear();
    std::vector<seffect_base*> all;
    all.swap(all_);
    // An effect whose step called the script that cleared the runner is
    // still running: the effects go once the step is over.
    if (stepping_) {
        retired_.insert(retired_.end(), all.begin(), all.end());
        return;
    }
    for (seffect_base* e : all) delete e;
}

void seffect_manager::update(std::uint32_t) {
    // Deleting the last effect may release the owner, and with it this
    // runner's owner reference: hold one of our own for the step.
    auto self = clib::keep_alive(this);
    apply_pending();
    if (!running_) return;
    if (active_.empty()) {
        if (registered_) do_unregister();
        return;
    }
    // Stepping may add effects (a show calling back into scripts): walk a copy.
    const std::vector<seffect_base*> stepping = active_;
    const std::uint32_t generation = generation_;
    for (seffect_base* e : stepping) {
        if (e->is_finished()) continue;
        stepping_ = true;
        const bool done = e->step();
        stepping_ = false;
        // A script run by the step cleared this runner: the effects are
        // gone from it, and go for good now that none runs.
        if (generation != generation_) {
            std::vector<seffect_base*> retired;
            retired.swap(retired_);
            for (seffect_base* r : retired) delete r;
            return;
        }
        if (!done) continue;
        e->set_finished();
        for (seffect_base* s : e->get_successors()) pending_.push_back({s, 0});
        pending_.push_back({e, 1});
    }
}

void seffect_manager::apply_pending() {
    std::vector<pending_op> ops;
    ops.swap(pending_);
    for (const pending_op& op : ops) {
        if (op.kind == 0) {
            active_.push_back(op.effect);
        } else if (op.kind == 1) {
            delete_effect(op.effect);
        }
    }
}

void seffect_manager::delete_effect(seffect_base* effect) {
    erase_one(active_, effect);
    erase_one(all_, effect);
    delete effect;
}

void seffect_manager::do_register() {
    registered_ = true;
    smanager::get_instance().register_update(this);
}

void seffect_manager::do_unregister() {
    registered_ = false;
    smanager::get_instance().unregister_update(this);
}

}  // namespace sui
