#pragma once
// Calls update(dt) on registered targets once a frame, in priority order:
// negative priorities (ascending), then priority 0 (in order of
// registration), then positive priorities (ascending). Equal priorities keep
// the order of registration. A scheduled target is retained until removed.
#include <cstddef>
#include <cstdint>
#include <map>

#include "engine/base/object.h"

namespace engine {

struct SchedulerListEntry;
struct SchedulerHashEntry;
struct SchedulerRecord;
struct SchedulerRecordChunk;

class Scheduler : public Object {
public:
    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return m_fTimeScale; }
    void setTimeScale(float fTimeScale) { m_fTimeScale = fTimeScale; }

    // The frame pass: dt in seconds, multiplied by the time scale.
    void update(float dt) override;

    // A target that already has an entry keeps its priority and paused state;
    // only a pending removal of it is cancelled.
    void scheduleUpdateForTarget(Object* pTarget, std::int32_t nPriority, bool bPaused);
    // Null or an unscheduled target: nothing. During the frame pass the entry
    // is only marked and goes at the end of the pass.
    void unscheduleUpdateForTarget(const Object* pTarget);
    void unscheduleAllForTarget(Object* pTarget);
    // Every target whose priority is at least the minimum.
    void unscheduleAllWithMinPriority(std::int32_t nMinPriority);
    void unscheduleAll();

    // A paused target stays scheduled and is skipped by the frame pass.
    void pauseTarget(Object* pTarget);
    void resumeTarget(Object* pTarget);
    // False for an unscheduled target.
    bool isTargetPaused(Object* pTarget) const;
    // True while the target has an entry that is not marked for removal.
    bool isTargetScheduled(const Object* pTarget) const;
    // The target whose update is running, or null.
    Object* getCurrentTarget() const { return m_pCurrentTarget; }

    // Bytes of record memory that emptied or deleted schedulers left for the
    // next registrations of any scheduler in the process.
    static std::size_t keptRecordBytes();

private:
    void priorityIn(SchedulerListEntry** ppList, SchedulerListEntry* pEntry);
    void removeUpdateFromHash(SchedulerListEntry* pEntry);
    SchedulerHashEntry* findHashEntry(const Object* pTarget) const;
    void forgetTail(SchedulerListEntry* pEntry);
    SchedulerRecord* newRecord();
    void freeRecord(SchedulerRecord* pRecord);
    void freeChunks();

    float m_fTimeScale;
    SchedulerListEntry* m_pUpdatesNegList;
    SchedulerListEntry* m_pUpdates0List;
    SchedulerListEntry* m_pUpdatesPosList;
    SchedulerHashEntry* m_pHashForUpdates;
    // The last entry of each non-zero priority in its list: a new target goes
    // right after the last entry of the greatest priority not above its own.
    std::map<std::int32_t, SchedulerListEntry*> m_tails;
    Object* m_pCurrentTarget;
    bool m_bUpdateHashLocked;
    // The entries of each target come from chunks of records that this
    // scheduler carves in order, so a burst of registrations writes
    // consecutive memory. Freed records are reused first; when no target is
    // left the chunks are kept for the process's next registrations (up to a
    // cap; the rest go back to the allocator).
    SchedulerRecordChunk* m_pChunks;
    SchedulerRecord* m_pFreeRecords;
    std::size_t m_uCarvable;  // records of the newest chunk not handed out yet
    std::size_t m_uLiveRecords;
};

}  // namespace engine
