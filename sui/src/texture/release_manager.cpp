/*
 * Defers releases of reference-counted objects through one FIFO queue. add_object takes its own
 * reference and drops it later, while add_deferred queues an object that gets on_release_turn
 * instead. Each update releases about one divisor_-th of the queue, and release_all, also run at
 * destruction, empties it.
 */
#include "sui/texture/release_manager.h"

namespace sui {

sui_release_manager& sui_release_manager::get_instance() {
    static sui_release_manager instance;
    return instance;
}

sui_release_manager::~sui_release_manager() { release_all(); }

void sui_release_manager::add_object(clib::refobject* object) {
    if (!object) return;
    object->add_ref();
    queue_.push_back(entry{object, nullptr});
}

void sui_release_manager::add_deferred(deferred_release* object) {
    if (!object) return;
    queue_.push_back(entry{nullptr, object});
}

void sui_release_manager::release_front() {
    const entry e = queue_.front();
    queue_.pop_front();
    if (e.deferred)
        e.deferred->on_release_turn();
    else
        e.object->del_ref();
}

void sui_release_manager::update() {
    const std::size_t n = queue_.size();
    if (n == 0) return;
    // The +1 makes even a short queue shrink on every call: with 10 entries and a divisor_ of 4, k
    // is 3.
    std::size_t k = n / divisor_ + 1;
    while (k-- > 0 && !queue_.empty()) release_front();
}

void sui_release_manager::release_all() {
    while (!queue_.empty()) release_front();
}

}  // namespace sui
