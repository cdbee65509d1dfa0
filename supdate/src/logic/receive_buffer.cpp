/*
 * Large receive buffers take their block from a process-wide pool and give it back when destroyed,
 * so a later download reuses it; a small request, or a buffer that already holds a block, reserves
 * normally. The free functions drain the pool or report its idle bytes and reuses.
 */
#include "supdate/receive_buffer.h"

#include "clib/net/body_pool.h"

namespace supdate {

namespace {

// Never destroyed: buffers may still go back while the program ends.
clib::npackage_body_pool& keeper() {
    static auto* pool = new clib::npackage_body_pool(receive_buffer::keep_at_most, 1);
    return *pool;
}

}  // namespace

receive_buffer::~receive_buffer() {
    if (get_capacity() >= keep_from) keeper().give(detach_buffer());
}

bool receive_buffer::prepare(std::uint32_t n) {
    if (n < keep_from || get_capacity() != 0) return reserve_unfilled(n) != 0;
    std::uint32_t capacity = 0;
    std::uint8_t* block = keeper().take(n, &capacity);
    if (!block) return false;
    adopt_buffer(block, capacity, 0);
    return true;
}

void release_kept_receive_buffer() { keeper().release_idle(); }

std::size_t kept_receive_bytes() { return keeper().idle_bytes(); }

std::uint64_t kept_receive_reuses() { return keeper().reused_count(); }

}  // namespace supdate
