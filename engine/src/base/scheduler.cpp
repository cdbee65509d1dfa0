#include "engine/base/scheduler.h"

#include <utlist.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>

#include "clib/base/asan_build.h"
#ifdef CLIENT_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "clib/memory/memory_allocator.h"
#include "engine/base/assert.h"
// Most registrations are of targets not yet in the table: a Bloom filter of
// 2^18 bits (32 KiB) in front of the buckets answers most of those lookups
// without walking a chain, each entry of which is a cache miss in a large
// table. Its bits are only cleared when the table is made anew (after the
// last target goes), so a table that never empties and sees many thousands
// of targets come and go ends with plain chain walks, as without the filter.
#define HASH_BLOOM 18
// Last: routes the table's memory to the pooled allocator.
#include "base/pooled_uthash.h"
#ifndef HASH_BLOOM_BITLEN
#error "uthash was included before the scheduler's table options"
#endif

namespace engine {

// One update registration, linked in one of the three priority lists.
struct SchedulerListEntry {
    SchedulerListEntry* prev;
    SchedulerListEntry* next;
    Object* target;  // not retained here: the hash entry holds the reference
    std::int32_t priority;
    bool paused;
    bool markedForDeletion;
};

// The hash entry of a target, keyed by the whole target pointer.
struct SchedulerHashEntry {
    SchedulerListEntry** list;
    SchedulerListEntry* entry;
    Object* target;  // retained
    UT_hash_handle hh;
};

// The two entries of one target, side by side. The hash entry starts so that
// its key (the target) and its handle share the record's second cache line:
// a lookup walking a bucket's chain reads one line per entry it passes.
struct alignas(64) SchedulerRecord {
    SchedulerListEntry update;
    char pad[64 - sizeof(SchedulerListEntry) - offsetof(SchedulerHashEntry, target)];
    SchedulerHashEntry hash;
};
static_assert(offsetof(SchedulerRecord, update) == 0, "an update entry's address is its record's");
static_assert(offsetof(SchedulerRecord, hash) + offsetof(SchedulerHashEntry, target) == 64,
              "key and handle of a hash entry in one cache line");
static_assert(offsetof(SchedulerRecord, hash) + sizeof(SchedulerHashEntry) <= 128,
              "a record spans two cache lines");

// A block of records, taken from the pooled allocator. The records start at
// the first cache-line boundary after this header.
struct SchedulerRecordChunk {
    SchedulerRecordChunk* next;
    std::size_t count;
    SchedulerRecord* records() {
        const auto at = reinterpret_cast<std::uintptr_t>(this + 1);
        return reinterpret_cast<SchedulerRecord*>((at + alignof(SchedulerRecord) - 1) &
                                                  ~std::uintptr_t(alignof(SchedulerRecord) - 1));
    }
    static std::size_t bytesFor(std::size_t count) {
        return sizeof(SchedulerRecordChunk) + alignof(SchedulerRecord) - 1 + count * sizeof(SchedulerRecord);
    }
};

namespace {

// The first chunk holds a handful of targets; each next one doubles, up to
// 64 KiB of records.
constexpr std::size_t kFirstChunkRecords = 16;
constexpr std::size_t kMaxChunkRecords = 512;
constexpr int kChunkSizes = 6;  // 16, 32, ... 512 records
static_assert(kFirstChunkRecords << (kChunkSizes - 1) == kMaxChunkRecords, "one list per chunk size");
// Chunks kept for reuse, in all: the records of some 16,000 targets.
constexpr std::size_t kSpareBytes = 2u << 20;

// Records not in use are unreadable under AddressSanitizer, as freed blocks
// would be; a free record keeps only its first word (the free-list link).
#ifdef CLIENT_ASAN
void poison(void* p, std::size_t n) { __asan_poison_memory_region(p, n); }
void unpoison(void* p, std::size_t n) { __asan_unpoison_memory_region(p, n); }
#else
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

SchedulerRecord*& freeLink(SchedulerRecord* r) { return *reinterpret_cast<SchedulerRecord**>(r); }

SchedulerRecord* recordOf(SchedulerListEntry* e) { return reinterpret_cast<SchedulerRecord*>(e); }

int sizeIndex(std::size_t count) {
    int i = 0;
    while ((kFirstChunkRecords << i) < count) ++i;
    return i;
}

// The record chunks of emptied and deleted schedulers, kept for the next
// registrations of any scheduler in the process. Given back to the allocator,
// a burst of freed chunks at the top of the heap is trimmed off, and the next
// screen's targets fault fresh pages in again, record by record; kept, they
// land in memory that is already there. Past kSpareBytes chunks go back.
class SpareChunks {
public:
    // A kept chunk of the smallest size holding at least count records; null
    // when there is none. Its records are poisoned.
    SchedulerRecordChunk* take(std::size_t count) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = sizeIndex(count); i < kChunkSizes; ++i) {
            if (SchedulerRecordChunk* chunk = m_lists[i]) {
                m_lists[i] = chunk->next;
                m_bytes -= SchedulerRecordChunk::bytesFor(chunk->count);
                chunk->next = nullptr;
                return chunk;
            }
        }
        return nullptr;
    }

    void give(SchedulerRecordChunk* chunk) {
        const std::size_t bytes = SchedulerRecordChunk::bytesFor(chunk->count);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bytes + bytes <= kSpareBytes) {
                poison(chunk->records(), chunk->count * sizeof(SchedulerRecord));
                const int i = sizeIndex(chunk->count);
                chunk->next = m_lists[i];
                m_lists[i] = chunk;
                m_bytes += bytes;
                return;
            }
        }
        unpoison(chunk->records(), chunk->count * sizeof(SchedulerRecord));
        clib::memory_manager::get_mutable_instance().free(chunk);
    }

    std::size_t bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }

private:
    std::mutex m_mutex;
    SchedulerRecordChunk* m_lists[kChunkSizes] = {};
    std::size_t m_bytes = 0;
};

// Never deleted: schedulers deleted by other objects' destructors at exit
// still give their chunks back.
SpareChunks& spareChunks() {
    static SpareChunks* spare = new SpareChunks();
    return *spare;
}

}  // namespace

std::size_t Scheduler::keptRecordBytes() { return spareChunks().bytes(); }

Scheduler::Scheduler()
    : m_fTimeScale(1.0f),
      m_pUpdatesNegList(nullptr),
      m_pUpdates0List(nullptr),
      m_pUpdatesPosList(nullptr),
      m_pHashForUpdates(nullptr),
      m_pCurrentTarget(nullptr),
      m_bUpdateHashLocked(false),
      m_pChunks(nullptr),
      m_pFreeRecords(nullptr),
      m_uCarvable(0),
      m_uLiveRecords(0) {}

Scheduler::~Scheduler() {
    // Entries are removed now even if the scheduler goes inside its own pass.
    m_bUpdateHashLocked = false;
    unscheduleAll();
    freeChunks();
}

SchedulerRecord* Scheduler::newRecord() {
    SchedulerRecord* r = m_pFreeRecords;
    if (r) {
        unpoison(r, sizeof(SchedulerRecord));
        m_pFreeRecords = freeLink(r);
    } else {
        if (m_uCarvable == 0) {
            const std::size_t count =
                m_pChunks ? std::min(m_pChunks->count * 2, kMaxChunkRecords) : kFirstChunkRecords;
            SchedulerRecordChunk* chunk = spareChunks().take(count);
            if (!chunk) {
                void* p = clib::memory_manager::get_mutable_instance().allocate(SchedulerRecordChunk::bytesFor(count));
                if (!p) std::exit(-1);
                chunk = new (p) SchedulerRecordChunk{nullptr, count};
                poison(chunk->records(), count * sizeof(SchedulerRecord));
            }
            chunk->next = m_pChunks;
            m_pChunks = chunk;
            m_uCarvable = chunk->count;
        }
        r = m_pChunks->records() + (m_pChunks->count - m_uCarvable--);
        unpoison(r, sizeof(SchedulerRecord));
    }
    ++m_uLiveRecords;
    return new (r) SchedulerRecord();
}

void Scheduler::freeRecord(SchedulerRecord* r) {
    r->~SchedulerRecord();
    freeLink(r) = m_pFreeRecords;
    m_pFreeRecords = r;
    poison(reinterpret_cast<char*>(r) + sizeof(SchedulerRecord*), sizeof(SchedulerRecord) - sizeof(SchedulerRecord*));
    // No target left: the chunks go to the spares, where the next
    // registration (of this scheduler or another) takes them back.
    if (--m_uLiveRecords == 0) freeChunks();
}

void Scheduler::freeChunks() {
    while (SchedulerRecordChunk* chunk = m_pChunks) {
        m_pChunks = chunk->next;
        spareChunks().give(chunk);
    }
    m_pFreeRecords = nullptr;
    m_uCarvable = 0;
}

SchedulerHashEntry* Scheduler::findHashEntry(const Object* pTarget) const {
    SchedulerHashEntry* h = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &pTarget, h);
    return h;
}

void Scheduler::priorityIn(SchedulerListEntry** ppList, SchedulerListEntry* e) {
    // After the last entry of the greatest priority not above this one (in
    // the same list), so equal priorities keep their order of registration;
    // first in the list when there is none.
    const std::int32_t nPriority = e->priority;
    SchedulerListEntry* after = nullptr;
    auto above = m_tails.upper_bound(nPriority);
    if (above != m_tails.begin()) {
        auto at = std::prev(above);
        if ((at->first < 0) == (nPriority < 0)) after = at->second;
    }
    if (after) {
        DL_APPEND_ELEM(*ppList, after, e);
    } else {
        DL_PREPEND(*ppList, e);
    }
    m_tails[nPriority] = e;
}

void Scheduler::forgetTail(SchedulerListEntry* pEntry) {
    if (pEntry->priority == 0) return;
    auto at = m_tails.find(pEntry->priority);
    if (at == m_tails.end() || at->second != pEntry) return;
    SchedulerListEntry* prev = pEntry->prev;
    // utlist's head keeps the last entry as its prev: only a real predecessor counts.
    if (prev && prev->next == pEntry && prev->priority == pEntry->priority)
        at->second = prev;
    else
        m_tails.erase(at);
}

void Scheduler::scheduleUpdateForTarget(Object* pTarget, std::int32_t nPriority, bool bPaused) {
    ENGINE_ASSERT(pTarget != nullptr);
    // The key is hashed once, for the lookup and for the insertion.
    unsigned hashv;
    HASH_VALUE(&pTarget, sizeof(pTarget), hashv);
    SchedulerHashEntry* found = nullptr;
    HASH_FIND_BYHASHVALUE(hh, m_pHashForUpdates, &pTarget, sizeof(pTarget), hashv, found);
    if (found) {
        found->entry->markedForDeletion = false;
        return;
    }

    SchedulerRecord* r = newRecord();
    SchedulerListEntry* e = &r->update;
    e->target = pTarget;
    e->priority = nPriority;
    e->paused = bPaused;
    e->markedForDeletion = false;
    SchedulerListEntry** list;
    if (nPriority == 0) {
        list = &m_pUpdates0List;
        DL_APPEND(*list, e);
    } else {
        list = nPriority < 0 ? &m_pUpdatesNegList : &m_pUpdatesPosList;
        priorityIn(list, e);
    }

    SchedulerHashEntry* h = &r->hash;
    h->list = list;
    h->entry = e;
    h->target = pTarget;
    pTarget->retain();
    HASH_ADD_BYHASHVALUE(hh, m_pHashForUpdates, target, sizeof(pTarget), hashv, h);
}

void Scheduler::removeUpdateFromHash(SchedulerListEntry* pEntry) {
    // The hash entry of the target shares the update entry's record.
    SchedulerRecord* r = recordOf(pEntry);
    SchedulerHashEntry* h = &r->hash;
    forgetTail(pEntry);
    DL_DELETE(*h->list, pEntry);
    Object* target = h->target;
    HASH_DEL(m_pHashForUpdates, h);
    freeRecord(r);
    // Last: the release may delete the target, and its destructor may call back.
    target->release();
}

void Scheduler::unscheduleUpdateForTarget(const Object* pTarget) {
    if (!pTarget) return;
    SchedulerHashEntry* h = findHashEntry(pTarget);
    if (!h) return;
    if (m_bUpdateHashLocked) {
        h->entry->markedForDeletion = true;
    } else {
        removeUpdateFromHash(h->entry);
    }
}

void Scheduler::unscheduleAllForTarget(Object* pTarget) {
    if (!pTarget) return;
    unscheduleUpdateForTarget(pTarget);
}

void Scheduler::unscheduleAllWithMinPriority(std::int32_t nMinPriority) {
    // The targets are gathered first and held while they are unscheduled:
    // a destructor run by a release may unschedule other targets, which
    // would pull entries from under a walk of the lists.
    clib::vector<Object*> targets;
    auto gather = [&](SchedulerListEntry* list, bool all) {
        for (SchedulerListEntry* e = list; e; e = e->next)
            if (all || e->priority >= nMinPriority) targets.push_back(e->target);
    };
    if (nMinPriority < 0) gather(m_pUpdatesNegList, false);
    if (nMinPriority <= 0) gather(m_pUpdates0List, true);
    gather(m_pUpdatesPosList, false);

    for (Object* t : targets) t->retain();
    for (Object* t : targets) unscheduleUpdateForTarget(t);
    for (Object* t : targets) t->release();
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(INT32_MIN); }

void Scheduler::pauseTarget(Object* pTarget) {
    ENGINE_ASSERT(pTarget != nullptr);
    if (SchedulerHashEntry* h = findHashEntry(pTarget)) {
        ENGINE_ASSERT(h->entry != nullptr);
        h->entry->paused = true;
    }
}

void Scheduler::resumeTarget(Object* pTarget) {
    ENGINE_ASSERT(pTarget != nullptr);
    if (SchedulerHashEntry* h = findHashEntry(pTarget)) {
        ENGINE_ASSERT(h->entry != nullptr);
        h->entry->paused = false;
    }
}

bool Scheduler::isTargetPaused(Object* pTarget) const {
    SchedulerHashEntry* h = findHashEntry(pTarget);
    return h && h->entry->paused;
}

bool Scheduler::isTargetScheduled(const Object* pTarget) const {
    SchedulerHashEntry* h = findHashEntry(pTarget);
    return h && !h->entry->markedForDeletion;
}

void Scheduler::update(float dt) {
    m_bUpdateHashLocked = true;
    if (m_fTimeScale != 1.0f) dt *= m_fTimeScale;

    SchedulerListEntry* const* lists[] = {&m_pUpdatesNegList, &m_pUpdates0List, &m_pUpdatesPosList};
    for (SchedulerListEntry* const* list : lists) {
        for (SchedulerListEntry *e = *list, *next = nullptr; e; e = next) {
            next = e->next;
            if (!e->paused && !e->markedForDeletion) {
                m_pCurrentTarget = e->target;
                e->target->update(dt);
            }
        }
    }
    // Entries are only marked during the calls; they go now.
    for (SchedulerListEntry* const* list : lists) {
        for (SchedulerListEntry *e = *list, *next = nullptr; e; e = next) {
            next = e->next;
            if (e->markedForDeletion) removeUpdateFromHash(e);
        }
    }
    m_bUpdateHashLocked = false;
    m_pCurrentTarget = nullptr;
}

}  // namespace engine
