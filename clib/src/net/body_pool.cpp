// The recycled package bodies of a session.
#include "clib/net/body_pool.h"

#include "clib/memory/memory_manager.h"

namespace clib {

namespace {

memory_manager& heap() { return memory_manager::get_mutable_instance(); }

}  // namespace

npackage_body_pool::~npackage_body_pool() {
    for (const idle_body& b : idle_) heap().free(b.block);
}

// Picks the smallest idle body with n <= capacity and capacity / 2 <= n, so n = 100 accepts
// capacities 100 to 201. Only on a miss, and after the lock is released, does it allocate from the
// heap.
std::uint8_t* npackage_body_pool::take(std::uint32_t n, std::uint32_t* capacity) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The smallest idle body that holds n without wasting more than n.
        std::size_t best = idle_.size();
        for (std::size_t i = 0; i < idle_.size(); ++i) {
            std::uint32_t c = idle_[i].capacity;
            if (c >= n && c / 2 <= n && (best == idle_.size() || c < idle_[best].capacity)) best = i;
        }
        if (best != idle_.size()) {
            idle_body b = idle_[best];
            idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(best));
            idle_bytes_ -= b.capacity;
            ++reused_;
            if (capacity) *capacity = b.capacity;
            return b.block;
        }
    }
    // Rounds n up to a multiple of body_step. If that passes 32 bits, it asks for exactly n, so
    // the capacity still fits a uint32_t.
    std::uint64_t size = (std::uint64_t(n) + body_step - 1) / body_step * body_step;
    if (size > 0xFFFFFFFFu) size = n;
    auto* block = static_cast<std::uint8_t*>(heap().allocate(static_cast<std::size_t>(size)));
    // Reports the allocator's usable size, which can exceed the size asked for. On a failed
    // allocation, *capacity is left untouched.
    if (block && capacity) *capacity = static_cast<std::uint32_t>(heap().usable_size(block));
    return block;
}

void npackage_body_pool::give(std::uint8_t* block) {
    if (!block) return;
    std::size_t size = heap().usable_size(block);
    // A block above the byte cap, or any block when max_count_ is 0, is freed at once and never
    // pooled.
    if (size > max_bytes_ || size > 0xFFFFFFFFu || max_count_ == 0) {
        heap().free(block);
        return;
    }
    std::vector<std::uint8_t*> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::size_t drop = 0;
        std::size_t bytes = idle_bytes_;
        // Evicts from the front, where the oldest bodies sit, until the new block fits both the
        // byte and the count limit. Only the local byte count changes inside the loop.
        while (drop < idle_.size() && (bytes + size > max_bytes_ || idle_.size() - drop + 1 > max_count_)) {
            bytes -= idle_[drop].capacity;
            dropped.push_back(idle_[drop].block);
            ++drop;
        }
        idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(drop));
        idle_.push_back({block, static_cast<std::uint32_t>(size)});
        idle_bytes_ = bytes + size;
    }
    // Freed outside the lock: the I/O thread may be waiting to take one.
    for (std::uint8_t* b : dropped) heap().free(b);
}

void npackage_body_pool::release_idle() {
    std::vector<idle_body> idle;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The swap empties the pool under the lock, so the frees run without holding it.
        idle.swap(idle_);
        idle_bytes_ = 0;
    }
    for (const idle_body& b : idle) heap().free(b.block);
}

std::size_t npackage_body_pool::idle_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return idle_.size();
}

std::size_t npackage_body_pool::idle_bytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return idle_bytes_;
}

std::uint64_t npackage_body_pool::reused_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reused_;
}

}  // namespace clib
