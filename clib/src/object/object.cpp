/*
 * Gives every object a process-wide numeric id, fresh on copy as well as on construction, and
 * routes its heap allocation through the memory manager.
 */
#include "clib/object/object.h"

#include <atomic>
#include <new>

#include "clib/memory/memory_manager.h"

namespace clib {

namespace {
std::atomic<std::uint32_t>& id_counter() {
    static std::atomic<std::uint32_t>* counter = new std::atomic<std::uint32_t>(0);
    return *counter;
}
}  // namespace

std::uint32_t object::next_id() {
    for (;;) {
        // Id 0 is never handed out: when the counter wraps, the fetch that yields 0 is discarded
        // and the next pass yields 1.
        std::uint32_t id = id_counter().fetch_add(1, std::memory_order_relaxed) + 1;
        if (id != 0) return id;
    }
}

// The next id handed out is last + 1.
void object::set_last_id(std::uint32_t last) { id_counter().store(last, std::memory_order_relaxed); }

object::object() : id_(next_id()) {}
object::object(const object&) : id_(next_id()) {}

void* object::operator new(std::size_t size) {
    void* p = memory_manager::get_mutable_instance().allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void object::operator delete(void* p) noexcept { memory_manager::get_mutable_instance().free(p); }

}  // namespace clib
