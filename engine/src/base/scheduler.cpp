#include "engine/base/scheduler.h"

#include <utlist.h>

#include <cstdlib>
#include <iterator>
#include <new>

#include "clib/memory/memory_allocator.h"
#include "engine/base/assert.h"
// Last: routes the table's memory to the pooled allocator.
#include "base/pooled_uthash.h"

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

namespace {

template <class T>
T* newPooled() {
    void* p = clib::memory_manager::get_mutable_instance().allocate(sizeof(T));
    if (!p) std::exit(-1);
    return new (p) T();
}

template <class T>
void freePooled(T* p) {
    clib::memory_manager::get_mutable_instance().free(p);
}

}  // namespace

Scheduler::Scheduler()
    : m_fTimeScale(1.0f),
      m_pUpdatesNegList(nullptr),
      m_pUpdates0List(nullptr),
      m_pUpdatesPosList(nullptr),
      m_pHashForUpdates(nullptr),
      m_pCurrentTarget(nullptr),
      m_bUpdateHashLocked(false) {}

Scheduler::~Scheduler() {
    // Entries are removed now even if the scheduler goes inside its own pass.
    m_bUpdateHashLocked = false;
    unscheduleAll();
}

SchedulerHashEntry* Scheduler::findHashEntry(const Object* pTarget) const {
    SchedulerHashEntry* h = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &pTarget, h);
    return h;
}

void Scheduler::addHashEntry(SchedulerListEntry** ppList, SchedulerListEntry* pEntry, Object* pTarget) {
    auto* h = newPooled<SchedulerHashEntry>();
    h->list = ppList;
    h->entry = pEntry;
    h->target = pTarget;
    pTarget->retain();
    HASH_ADD_PTR(m_pHashForUpdates, target, h);
}

void Scheduler::priorityIn(SchedulerListEntry** ppList, Object* pTarget, std::int32_t nPriority, bool bPaused) {
    auto* e = newPooled<SchedulerListEntry>();
    e->target = pTarget;
    e->priority = nPriority;
    e->paused = bPaused;
    e->markedForDeletion = false;

    // After the last entry of the greatest priority not above this one (in
    // the same list), so equal priorities keep their order of registration;
    // first in the list when there is none.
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
    addHashEntry(ppList, e, pTarget);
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

void Scheduler::appendIn(SchedulerListEntry** ppList, Object* pTarget, bool bPaused) {
    auto* e = newPooled<SchedulerListEntry>();
    e->target = pTarget;
    e->priority = 0;
    e->paused = bPaused;
    e->markedForDeletion = false;
    DL_APPEND(*ppList, e);
    addHashEntry(ppList, e, pTarget);
}

void Scheduler::scheduleUpdateForTarget(Object* pTarget, std::int32_t nPriority, bool bPaused) {
    ENGINE_ASSERT(pTarget != nullptr);
    if (SchedulerHashEntry* h = findHashEntry(pTarget)) {
        h->entry->markedForDeletion = false;
        return;
    }
    if (nPriority == 0) {
        appendIn(&m_pUpdates0List, pTarget, bPaused);
    } else if (nPriority < 0) {
        priorityIn(&m_pUpdatesNegList, pTarget, nPriority, bPaused);
    } else {
        priorityIn(&m_pUpdatesPosList, pTarget, nPriority, bPaused);
    }
}

void Scheduler::removeUpdateFromHash(SchedulerListEntry* pEntry) {
    SchedulerHashEntry* h = findHashEntry(pEntry->target);
    if (!h) return;
    forgetTail(h->entry);
    DL_DELETE(*h->list, h->entry);
    freePooled(h->entry);
    Object* target = h->target;
    HASH_DEL(m_pHashForUpdates, h);
    freePooled(h);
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
