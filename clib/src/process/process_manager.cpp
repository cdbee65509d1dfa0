/*
 * Keeps the list of processes that are updated each frame. add queues a process, update moves
 * queued ones into the active list and calls each, and remove takes a process out of either list.
 * A removal during a walk only nulls the slot, and the list is compacted once the outermost walk
 * ends. registered_ records whether a process is listed, so its destructor calls back only when
 * needed and never after the manager is gone.
 */
#include <algorithm>
#include <boost/serialization/singleton.hpp>

#include "clib/process/process.h"

namespace clib {

using process_manager_singleton = boost::serialization::singleton<process_manager>;

process::~process() {
    // During exit the manager may already be gone; it then holds nothing to call.
    if (registered_ && !process_manager_singleton::is_destroyed()) {
        process_manager::get_instance().remove(this);
    }
}

process_manager& process_manager::get_instance() { return process_manager_singleton::get_mutable_instance(); }

process_manager::~process_manager() {
    // Processes that outlive the manager are marked unregistered, so their destructors do not
    // reach for it.
    for (process* p : active_)
        if (p) p->registered_ = false;
    for (process* p : pending_) p->registered_ = false;
}

int process_manager::add(process* p) {
    if (!p) return 0;
    // A process added twice is queued twice, and update skips the copy that is already active.
    pending_.push_back(p);
    p->registered_ = true;
    return 1;
}

int process_manager::remove(process* p) {
    if (!p) return 0;
    int found = 0;
    auto pend = std::remove(pending_.begin(), pending_.end(), p);
    if (pend != pending_.end()) {
        pending_.erase(pend, pending_.end());
        found = 1;
    }
    auto it = std::find(active_.begin(), active_.end(), p);
    if (it != active_.end()) {
        found = 1;
        if (walking_ > 0) {
            *it = nullptr;  // the walk in progress skips it; compacted afterwards
            holes_ = true;
        } else {
            active_.erase(it);
        }
    }
    p->registered_ = false;
    return found;
}

int process_manager::update(std::uint32_t ms) {
    if (!pending_.empty()) {
        std::vector<process*> adds;
        adds.swap(pending_);
        for (process* p : adds) {
            if (std::find(active_.begin(), active_.end(), p) == active_.end()) active_.push_back(p);
        }
    }
    // walking_ counts nested updates, so compaction waits until the outermost one finishes.
    ++walking_;
    // Index walk: a process may add others (queued) or remove any (nulled).
    for (std::size_t i = 0; i < active_.size(); ++i) {
        if (process* p = active_[i]) p->update(ms);
    }
    --walking_;
    if (walking_ == 0 && holes_) {
        active_.erase(std::remove(active_.begin(), active_.end(), nullptr), active_.end());
        holes_ = false;
    }
    return 1;
}

std::size_t process_manager::active_count() const {
    // Slots nulled by a removal during a walk are not counted.
    return static_cast<std::size_t>(std::count_if(active_.begin(), active_.end(), [](process* p) { return p != nullptr; }));
}

bool process_manager::contains(const process* p) const {
    return p && (std::find(active_.begin(), active_.end(), p) != active_.end() ||
                 std::find(pending_.begin(), pending_.end(), p) != pending_.end());
}

}  // namespace clib
