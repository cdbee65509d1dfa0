/*
 * Checks the pooled memory manager, the container aliases from memory_allocator.h, and the object
 * and refobject base classes. Requests up to 252 bytes map to six size classes whose usable sizes
 * are a power of two from 8 to 256 minus 4; larger requests go to the heap with exactly the
 * requested usable size. The manager tests pin those boundaries, reallocate, release_memory and
 * concurrent use of the process-wide instance. The object tests pin the shared id counter and
 * reference counting across threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "clib/memory/memory_allocator.h"
#include "clib/memory/memory_manager.h"
#include "clib/object/object.h"
#include "clib/object/refobject.h"

namespace {

// Checks alignment to alignof(std::max_align_t), which every returned block must meet.
bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0; }

// One row holds the request, the expected class (-1 for heap) and the usable size; e.g. 13 and 28
// both give class 2 with 28 bytes, and 29 starts class 3.
struct size_case {
    std::size_t request;
    int cls;  // -1: heap
    std::size_t usable;
};

TEST(MemoryManager, SizeClassesAtEveryBoundary) {
    const size_case cases[] = {
        {0, 0, 4},     {4, 0, 4},     {5, 1, 12},    {12, 1, 12},   {13, 2, 28},   {28, 2, 28},
        {29, 3, 60},   {60, 3, 60},   {61, 4, 124},  {124, 4, 124}, {125, 5, 252}, {252, 5, 252},
        {253, -1, 253}, {4096, -1, 4096}, {1 << 20, -1, 1 << 20},
    };
    clib::memory_manager local(6, true);
    // The process-wide manager serves small blocks from a per-thread cache:
    // the second round takes the blocks the first one gave back.
    for (clib::memory_manager* m : {&local, &clib::memory_manager::get_mutable_instance()}) {
        for (int round = 0; round < 2; ++round) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.request);
                void* p = m->allocate(c.request);
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(aligned(p));
                EXPECT_EQ(m->block_class(p), c.cls);
                EXPECT_EQ(m->usable_size(p), c.usable);
                std::memset(p, 0xAB, c.usable);  // the whole usable size is writable (ASan checks)
                m->free(p);
            }
        }
    }
}

// Requests near SIZE_MAX must fail with nullptr; any size added to them would wrap past zero into
// a tiny block.
TEST(MemoryManager, HugeRequestsFailInsteadOfWrapping) {
    clib::memory_manager m;
    EXPECT_EQ(m.allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(m.allocate(SIZE_MAX - 8), nullptr);
    void* p = m.allocate(10);
    // A failed growth returns nullptr and leaves the old block allocated, which the free below
    // relies on.
    EXPECT_EQ(m.reallocate(p, SIZE_MAX - 4), nullptr);
    m.free(p);  // still valid after the failed growth
}

TEST(MemoryManager, ReallocateKeepsContents) {
    struct realloc_case {
        std::size_t from, to, kept;
    };
    // kept: bytes that must survive (min of new size and old usable size)
    const realloc_case cases[] = {
        {100, 20, 20}, {100, 500, 124}, {300, 400, 300}, {300, 10, 10}, {0, 3, 3}, {4, 5, 4}, {252, 253, 252},
    };
    clib::memory_manager m;
    // E.g. {100, 500, 124}: 100 lands in class 4, so all 124 filled bytes must move; {252, 253,
    // 252} crosses from class 5 to the heap.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        auto* p = static_cast<unsigned char*>(m.allocate(c.from));
        std::size_t have = m.usable_size(p);
        // The whole usable size is filled, which is why kept can exceed from.
        for (std::size_t i = 0; i < have; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
        auto* q = static_cast<unsigned char*>(m.reallocate(p, c.to));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(aligned(q));
        EXPECT_GE(m.usable_size(q), c.to);
        for (std::size_t i = 0; i < c.kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
        m.free(q);
    }
    // A null pointer makes reallocate allocate: 40 lies in 29..60, which is class 3.
    void* fresh = m.reallocate(nullptr, 40);
    EXPECT_EQ(m.block_class(fresh), 3);
    m.free(fresh);
    m.free(nullptr);
}

TEST(MemoryManager, ShrinkWithinClassReturnsSameBlock) {
    clib::memory_manager m;
    // 250 and 200 both lie in 125..252, class 5, so no move is needed.
    void* p = m.allocate(250);
    EXPECT_EQ(m.reallocate(p, 200), p);
    m.free(p);
}

TEST(MemoryManager, ReleaseMemoryKeepsLiveBlocks) {
    clib::memory_manager m(6, true);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 5000; ++i) blocks.push_back(static_cast<unsigned char*>(m.allocate(static_cast<std::size_t>(i % 250))));
    // Free in a scattered order so the free lists are not ordered.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Two blocks in three are freed; the 1667 blocks whose index is divisible by 3 stay live.
        if (i % 3 != 0) {
            m.free(blocks[i]);
            blocks[i] = nullptr;
        }
    }
    m.release_memory();
    // Every survivor is still usable: write through each and read back (ASan
    // reports a use after free if release_memory freed a live chunk).
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i]) continue;
        std::size_t n = m.usable_size(blocks[i]);
        // All survivors are written before any is read back, so two survivors sharing memory would
        // show as a wrong first byte.
        std::memset(blocks[i], static_cast<int>(i & 0xFF), n);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i]) continue;
        EXPECT_EQ(blocks[i][0], static_cast<unsigned char>(i & 0xFF));
        m.free(blocks[i]);
    }
    m.release_memory();
    // The pools still serve after a release.
    void* again = m.allocate(64);
    ASSERT_NE(again, nullptr);
    m.free(again);
}

// Four threads share the process-wide manager, each keeping a window of 64 live blocks and freeing
// the oldest first; sizes (i*13+t)%300 reach both the pool classes and the heap.
TEST(MemoryManager, ConcurrentAllocateFree) {
    auto& m = clib::memory_manager::get_mutable_instance();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<void*> mine;
            for (int i = 0; i < 20000; ++i) {
                void* p = m.allocate(static_cast<std::size_t>((i * 13 + t) % 300));
                if (!p) ++failures;
                mine.push_back(p);
                if (mine.size() > 64) {
                    m.free(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* p : mine) m.free(p);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(MemoryAllocator, LibraryContainers) {
    clib::vector<int> v;
    for (int i = 0; i < 1000; ++i) v.push_back(i);
    EXPECT_EQ(v[999], 999);
    clib::string s = "pooled";
    s += clib::string(300, 'x');
    EXPECT_EQ(s.size(), 306u);
    clib::map<int, clib::string> m;
    m[3] = "three";
    EXPECT_EQ(m[3], "three");
}

// Counts live instances to show when del_ref destroys one; it is atomic because the destructor may
// run on another thread.
struct counted : clib::refobject {
    static std::atomic<int> live;
    counted() { ++live; }
    ~counted() override { --live; }
};
std::atomic<int> counted::live{0};

TEST(Object, IdsAreUniqueAndIncreasingAcrossThreads) {
    std::vector<std::vector<std::uint32_t>> ids(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                clib::object o;
                ids[t].push_back(o.get_id());
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::uint32_t> all;
    for (auto& list : ids) {
        // Per thread the ids rise strictly; over all threads the 20000 ids must be distinct and
        // none may be zero.
        for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), 20000u);
    EXPECT_EQ(all.count(0u), 0u);
}

TEST(Object, IdsSkipZeroWhenTheCounterWraps) {
    // Moves the shared counter so the next ids straddle the wrap: UINT32_MAX, then 1 and 2,
    // skipping 0.
    clib::object::set_last_id(UINT32_MAX - 1);
    clib::object a, b, c;
    EXPECT_EQ(a.get_id(), UINT32_MAX);
    EXPECT_EQ(b.get_id(), 1u);
    EXPECT_EQ(c.get_id(), 2u);
}

TEST(Object, NewThrowsBadAllocWhenNoMemoryIsLeft) {
    EXPECT_THROW(clib::object::operator new(SIZE_MAX), std::bad_alloc);
}

TEST(Object, LivesInThePools) {
    auto* o = new counted();
    EXPECT_TRUE(aligned(o));
    // dynamic_cast<void*> gives the start of the most-derived object, which is the address new
    // returned; a class of 0 or more means a pool block.
    EXPECT_GE(clib::memory_manager::get_mutable_instance().block_class(dynamic_cast<void*>(o)), 0);
    o->del_ref();
}

TEST(RefObject, CountingAndDestruction) {
    auto* o = new counted();
    EXPECT_EQ(o->get_ref_count(), 1);
    EXPECT_EQ(o->get_this(), o);
    o->add_ref();
    o->del_ref();
    EXPECT_EQ(o->get_ref_count(), 1);
    EXPECT_EQ(counted::live.load(), 1);
    o->del_ref();
    EXPECT_EQ(counted::live.load(), 0);
}

TEST(RefObject, LastReferenceDroppedOnAnotherThread) {
    auto* o = new counted();
    o->add_ref();
    // The two del_ref calls race; whichever drops the last reference destroys the object, and live
    // must end at 0.
    std::thread other([o] { o->del_ref(); });
    o->del_ref();
    other.join();
    EXPECT_EQ(counted::live.load(), 0);
}

}  // namespace
