#pragma once
// Size-class pool allocator behind every library object, container and string.
//
// Six size classes serve requests whose usable size fits 4, 12, 28, 60, 124 or
// 252 bytes; anything larger goes to the system heap. Every block carries a
// 16-byte header whose last four bytes are the class word (the class index for
// pooled blocks, request + 4 for heap blocks), so blocks stay aligned to
// alignof(std::max_align_t) and a release needs no size argument.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace clib {

class memory_pool;  // one Boost.Pool per size class (defined in the source)

// The pools' lock: held for a handful of instructions (a free-list push or
// pop), so a spinning test-and-test-and-set lock costs far less than a mutex
// when uncontended and yields the processor when it is not.
class pool_lock {
public:
    void lock() noexcept;
    void unlock() noexcept { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

class memory_manager {
public:
    static constexpr std::size_t header_size = 16;
    static constexpr std::size_t block_alignment = 16;

    memory_manager(std::uint32_t class_count = 6, bool locked = true);
    virtual ~memory_manager();

    memory_manager(const memory_manager&) = delete;
    memory_manager& operator=(const memory_manager&) = delete;

    // Returns a block with at least n usable bytes, or null when no memory is left.
    void* allocate(std::size_t n);
    // Resizes p (null behaves as allocate). A shrink always succeeds; a failed
    // growth returns null and leaves p valid.
    void* reallocate(void* p, std::size_t n);
    void free(void* p);
    // Hands pool memory none of whose chunks is in use back to the system.
    void release_memory();

    // Usable bytes of a block handed out by this manager (0 for null).
    std::size_t usable_size(const void* p) const;
    // Class index of a block, or -1 for a heap block.
    int block_class(const void* p) const;
    // Usable bytes of size class i (2^(i+3) - 4).
    static std::size_t class_usable(std::uint32_t i) { return (std::size_t(8) << i) - 4; }

    std::uint32_t get_class_count() const { return class_count_; }
    bool is_locked() const { return locked_; }

    // The process-wide, locked instance; never destroyed before exit. Every
    // library allocation asks for it, so once made it is one load away.
    static memory_manager& get_mutable_instance() {
        memory_manager* m = shared_.load(std::memory_order_acquire);
        return m ? *m : make_shared_instance();
    }

private:
    friend struct thread_chunk_cache;
    static memory_manager& make_shared_instance();
    static std::atomic<memory_manager*> shared_;
    int class_for(std::size_t n) const;
    // allocate and free past this thread's cache of free chunks.
    void* allocate_full(std::size_t n);
    void free_full(void* p, std::uint32_t word);
    void* allocate_pooled(int cls);
    void free_pooled(void* chunk, std::uint32_t cls);

    std::uint32_t class_count_;
    memory_pool** pools_;
    pool_lock mutex_;
    bool locked_;
    // The process-wide instance keeps a small per-thread cache of free chunks
    // in front of its pools, so most allocations and frees take no lock.
    bool thread_cached_ = false;
};

// The process-wide memory manager (memory_manager::get_mutable_instance()).
inline memory_manager& pool() { return memory_manager::get_mutable_instance(); }

}  // namespace clib
