#pragma once
// Bodies of received packages, kept for reuse. A session's I/O thread takes a
// body for every package it reads, and whichever thread releases the package
// gives the body back. Without this, every large body is allocated on the I/O
// thread and freed on the main thread: the allocator then hands the I/O
// thread's heap back to the system after each batch, and the next bodies pay
// fresh page faults (and the whole process a TLB flush) all over again.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "clib/object/refobject.h"

namespace clib {

class npackage_body_pool : public refobject {
public:
    // Bodies smaller than this come straight from the memory manager.
    static constexpr std::uint32_t min_body = 4096;
    // New bodies are rounded up to a multiple of this, so that bodies of
    // nearly the same size (chunks of one transfer) can take each other's.
    static constexpr std::uint32_t body_step = 4096;
    // The default bounds of what is kept idle.
    static constexpr std::size_t default_max_bytes = 4u << 20;
    static constexpr std::size_t default_max_count = 64;

    explicit npackage_body_pool(std::size_t max_bytes = default_max_bytes,
                                std::size_t max_count = default_max_count)
        : max_bytes_(max_bytes), max_count_(max_count) {}

    // A memory-manager block of at least n usable bytes (n >= min_body),
    // contents unspecified: an idle body when one holds n and is at most
    // twice that, else a new one. *capacity receives its usable size. Null
    // when no memory is left.
    std::uint8_t* take(std::uint32_t n, std::uint32_t* capacity);
    // Keeps a block of the memory manager for reuse; the oldest idle bodies
    // are freed when keeping it would pass either bound, and a block larger
    // than the byte bound is freed at once. Any thread; null is ignored.
    void give(std::uint8_t* block);

    // Idle bodies and their bytes; bodies handed out again so far.
    std::size_t idle_count() const;
    std::size_t idle_bytes() const;
    std::uint64_t reused_count() const;
    // Frees every idle body (memory is short, or the owner is done).
    void release_idle();

protected:
    ~npackage_body_pool() override;

private:
    struct idle_body {
        std::uint8_t* block;
        std::uint32_t capacity;
    };

    const std::size_t max_bytes_;
    const std::size_t max_count_;
    mutable std::mutex lock_;
    // Oldest first.
    std::vector<idle_body> idle_;
    std::size_t idle_bytes_ = 0;
    std::uint64_t reused_ = 0;
};

}  // namespace clib
