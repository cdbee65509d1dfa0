#include "clib/memory/memory_manager.h"

#include <algorithm>
#include <boost/pool/pool.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace clib {

void pool_lock::lock() noexcept {
    for (unsigned spins = 0;; ++spins) {
        if (!flag_.exchange(true, std::memory_order_acquire)) return;
        while (flag_.load(std::memory_order_relaxed)) {
            if (++spins > 64) {
                std::this_thread::yield();
                spins = 0;
            } else {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
    }
}

// One Boost.Pool per size class. Boost.Pool can only hand whole blocks back to
// the system when its free list is ordered by address; keeping it ordered on
// every free is linear, so the list is sorted once, just before a release.
class memory_pool : public boost::pool<boost::default_user_allocator_malloc_free> {
public:
    explicit memory_pool(std::size_t chunk)
        : boost::pool<boost::default_user_allocator_malloc_free>(chunk, 32) {}

    void* take() { return this->malloc(); }
    void give(void* chunk) { this->free(chunk); }

    bool release_unused() {
        // Order the block list by address as well: release walks both lists
        // side by side and assumes each ascends.
        using block = boost::details::PODptr<size_type>;
        std::vector<block> blocks;
        for (block b = this->list; b.valid(); b = b.next()) blocks.push_back(b);
        std::sort(blocks.begin(), blocks.end(),
                  [](const block& a, const block& b) { return a.begin() < b.begin(); });
        block tail;  // invalid: end of list
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            it->next(tail);
            tail = *it;
        }
        this->list = tail;

        std::vector<void*> chunks;
        for (void* p = this->first; p; p = nextof(p)) chunks.push_back(p);
        std::sort(chunks.begin(), chunks.end(), std::greater<void*>());
        void* head = nullptr;
        for (void* p : chunks) {  // push from the highest address down: ascending list
            nextof(p) = head;
            head = p;
        }
        this->first = head;
        return this->release_memory();
    }
};

namespace {

// Header layout before the user block (16 bytes):
//   [0..8)  heap blocks: usable size as a 64-bit value
//   [12..16) the class word
std::uint32_t& class_word(void* user) {
    return *reinterpret_cast<std::uint32_t*>(static_cast<char*>(user) - 4);
}
std::uint64_t& heap_size_field(void* user) {
    return *reinterpret_cast<std::uint64_t*>(static_cast<char*>(user) - memory_manager::header_size);
}
constexpr std::size_t round_up(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// Heap blocks are told apart by a class word of at least 6, written as request
// + 4 (saturated for requests beyond 32 bits; the real size lives in the header).
constexpr std::uint32_t heap_marker(std::size_t n) {
    return n > 0xFFFFFFFFu - 4 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n + 4);
}

}  // namespace

memory_manager::memory_manager(std::uint32_t class_count, bool locked)
    : class_count_(class_count), pools_(nullptr), locked_(locked) {
    pools_ = new memory_pool*[class_count_ ? class_count_ : 1];
    for (std::uint32_t i = 0; i < class_count_; ++i) {
        std::size_t chunk = header_size + round_up(class_usable(i), block_alignment);
        pools_[i] = new memory_pool(chunk);
    }
}

memory_manager::~memory_manager() {
    for (std::uint32_t i = 0; i < class_count_; ++i) {
        pools_[i]->purge_memory();
        delete pools_[i];
    }
    delete[] pools_;
}

std::atomic<memory_manager*> memory_manager::shared_{nullptr};

memory_manager& memory_manager::make_shared_instance() {
    // Deliberately leaked: static destructors of other objects may still free
    // blocks during exit, so the shared manager must outlive all of them.
    static memory_manager* instance = [] {
        auto* m = new memory_manager(6, true);
        m->thread_cached_ = true;
        return m;
    }();
    shared_.store(instance, std::memory_order_release);
    return *instance;
}

// Free chunks per size class, per thread, for the process-wide manager only:
// up to 512 of the five classes up to 124 bytes (a decoded message or a
// built scene allocates and frees a few hundred such blocks at once, and
// taking them from the pools' free lists under the lock costs a cache miss
// each) and 64 of the largest, at most 185 KiB per thread. An empty cache is
// refilled with a batch under one lock; a full one hands half back to the
// pools. Everything goes back when the thread ends and when release_memory
// runs on it.
//
// The cache is plain data, so reaching it costs no initialisation check; a
// separate per-thread object, armed on the thread's first use, empties it
// when the thread ends. Afterwards `gone` sends the thread's last frees
// straight to the pools.
namespace {
struct thread_chunks {
    static constexpr int classes = 6;
    static constexpr int max_depth = 512;
    static constexpr int depth(int cls) { return cls < 5 ? 512 : 64; }
    void* chunks[classes][max_depth];
    int count[classes];
    memory_manager* owner;  // null until the thread's first use, and after its end
    bool gone;              // the thread is ending: no more caching
};
__thread thread_chunks t_chunks;  // zero-initialised

// Class of a request that fits the six classes: the smallest i with
// n + 4 <= 2^(i+3), from the bit width of n + 3.
std::uint32_t small_class(std::size_t n) {
    const auto need = static_cast<unsigned long long>(n + 3);
    return need < 8 ? 0 : static_cast<std::uint32_t>(64 - __builtin_clzll(need) - 3);
}
}  // namespace

struct thread_chunk_cache {
    static constexpr int refill = 16;
    static void flush(thread_chunks& c, int cls, int keep) {
        if (c.count[cls] <= keep) return;
        memory_manager* owner = c.owner;
        std::lock_guard<pool_lock> lock(owner->mutex_);
        while (c.count[cls] > keep) owner->pools_[cls]->give(c.chunks[cls][--c.count[cls]]);
    }
    // Takes up to `refill` chunks from the pool; the number taken.
    static int fill(thread_chunks& c, int cls) {
        memory_manager* owner = c.owner;
        std::lock_guard<pool_lock> lock(owner->mutex_);
        while (c.count[cls] < refill) {
            void* chunk = owner->pools_[cls]->take();
            if (!chunk) break;
            c.chunks[cls][c.count[cls]++] = chunk;
        }
        return c.count[cls];
    }
    static void flush_all(thread_chunks& c) {
        if (!c.owner) return;
        for (int i = 0; i < thread_chunks::classes; ++i) flush(c, i, 0);
    }
};

namespace {
struct thread_cache_reaper {
    bool armed = false;
    ~thread_cache_reaper() {
        thread_chunk_cache::flush_all(t_chunks);
        t_chunks.owner = nullptr;
        t_chunks.gone = true;
    }
};
thread_local thread_cache_reaper t_reaper;

thread_chunks* cache_for(memory_manager* m, bool cached) {
    if (!cached) return nullptr;
    thread_chunks* c = &t_chunks;
    if (c->owner == m) return c;
    if (c->owner || c->gone) return nullptr;
    c->owner = m;
    t_reaper.armed = true;  // the first use on this thread: flush at its end
    return c;
}
}  // namespace

int memory_manager::class_for(std::size_t n) const {
    // Class i holds 2^(i+3) - 4 bytes.
    if (n > class_usable(31)) return -1;
    const std::uint32_t cls = small_class(n);
    return cls < class_count_ ? static_cast<int>(cls) : -1;
}

void* memory_manager::allocate_pooled(int cls) {
    if (thread_chunks* c = cache_for(this, thread_cached_)) {
        if (c->count[cls] > 0 || thread_chunk_cache::fill(*c, cls) > 0) return c->chunks[cls][--c->count[cls]];
        return nullptr;  // the pool has no memory left
    }
    void* chunk;
    if (locked_) {
        std::lock_guard<pool_lock> lock(mutex_);
        chunk = pools_[cls]->take();
    } else {
        chunk = pools_[cls]->take();
    }
    return chunk;
}

void memory_manager::free_pooled(void* chunk, std::uint32_t cls) {
    if (thread_chunks* c = cache_for(this, thread_cached_)) {
        int i = static_cast<int>(cls);
        if (c->count[i] == thread_chunks::depth(i)) thread_chunk_cache::flush(*c, i, thread_chunks::depth(i) / 2);
        c->chunks[i][c->count[i]++] = chunk;
        return;
    }
    if (locked_) {
        std::lock_guard<pool_lock> lock(mutex_);
        pools_[cls]->give(chunk);
    } else {
        pools_[cls]->give(chunk);
    }
}

namespace {

// Blocks from this size on are first filled a whole page at a time (receive
// buffers, decoded images, unpacked files): where the kernel hands out huge
// pages on request, that costs one page fault per 2 MiB instead of one per
// 4 KiB. Only the whole 2 MiB ranges inside the block are advised, so no
// memory outside it is committed. A hint: failure changes nothing.
constexpr std::size_t huge_page_size = std::size_t(2) << 20;
constexpr std::size_t huge_advice_from = 2 * huge_page_size;

void advise_huge_pages(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + huge_page_size - 1) & ~std::uintptr_t(huge_page_size - 1);
    const std::uintptr_t last = (at + n) & ~std::uintptr_t(huge_page_size - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace

void* memory_manager::allocate(std::size_t n) {
    // A small block from this thread's cache, else the full path. The cache
    // path is kept free of calls so that it needs no stack frame.
    if (n <= class_usable(thread_chunks::classes - 1)) {
        thread_chunks& t = t_chunks;
        const std::uint32_t cls = small_class(n);
        if (t.owner == this && t.count[cls] > 0) {
            void* user = static_cast<char*>(t.chunks[cls][--t.count[cls]]) + header_size;
            class_word(user) = cls;
            return user;
        }
    }
    return allocate_full(n);
}

__attribute__((noinline)) void* memory_manager::allocate_full(std::size_t n) {
    int cls = class_for(n);
    if (cls < 0) {
        if (n > static_cast<std::size_t>(-1) - header_size) return nullptr;
        void* raw = std::malloc(n + header_size);
        if (!raw) return nullptr;
        if (n >= huge_advice_from) advise_huge_pages(raw, n + header_size);
        void* user = static_cast<char*>(raw) + header_size;
        heap_size_field(user) = n;
        class_word(user) = heap_marker(n);
        return user;
    }
    void* chunk = allocate_pooled(cls);
    if (!chunk) return nullptr;
    void* user = static_cast<char*>(chunk) + header_size;
    class_word(user) = static_cast<std::uint32_t>(cls);
    return user;
}

int memory_manager::block_class(const void* p) const {
    std::uint32_t w = class_word(const_cast<void*>(p));
    return w < class_count_ ? static_cast<int>(w) : -1;
}

std::size_t memory_manager::usable_size(const void* p) const {
    if (!p) return 0;
    int cls = block_class(p);
    if (cls >= 0) return class_usable(static_cast<std::uint32_t>(cls));
    return static_cast<std::size_t>(heap_size_field(const_cast<void*>(p)));
}

void memory_manager::free(void* p) {
    if (!p) return;
    std::uint32_t w = class_word(p);
    thread_chunks& t = t_chunks;
    if (w < thread_chunks::classes && t.owner == this && t.count[w] < thread_chunks::depth(static_cast<int>(w))) {
        t.chunks[w][t.count[w]++] = static_cast<char*>(p) - header_size;
        return;
    }
    free_full(p, w);
}

__attribute__((noinline)) void memory_manager::free_full(void* p, std::uint32_t w) {
    void* start = static_cast<char*>(p) - header_size;
    if (w < class_count_) {
        free_pooled(start, w);
    } else {
        std::free(start);
    }
}

void* memory_manager::reallocate(void* p, std::size_t n) {
    if (!p) return allocate(n);
    std::size_t have = usable_size(p);
    if (n <= have) {
        // A shrink never fails: keep the block when its class would not change
        // or when a smaller block cannot be had.
        int now = block_class(p);
        int want = class_for(n);
        if (now == want || (now < 0 && want < 0 && have - n < 4096)) return p;
        void* q = allocate(n);
        if (!q) return p;
        std::memcpy(q, p, n);
        free(p);
        return q;
    }
    void* q = allocate(n);
    if (!q) return nullptr;
    std::memcpy(q, p, have);
    free(p);
    return q;
}

void memory_manager::release_memory() {
    if (thread_chunks* c = cache_for(this, thread_cached_)) thread_chunk_cache::flush_all(*c);
    for (std::uint32_t i = 0; i < class_count_; ++i) {
        if (locked_) {
            std::lock_guard<pool_lock> lock(mutex_);
            pools_[i]->release_unused();
        } else {
            pools_[i]->release_unused();
        }
    }
}

}  // namespace clib
