#pragma once
// Objects that want one call per frame on the main thread, and the manager
// that calls them from the application's per-frame update.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace clib {

class process {
public:
    process() = default;
    process(const process&) : registered_(false) {}
    process& operator=(const process&) { return *this; }
    // A process that dies while registered leaves the manager at once, so the
    // frame loop never calls a destroyed object. The manager belongs to the
    // main thread: a registered process must be destroyed there too.
    virtual ~process();

    virtual void update(std::uint32_t ms) = 0;

private:
    friend class process_manager;
    bool registered_ = false;  // added and not removed since (main thread only)
};

// The one process manager of the program (main thread only, nothing locked).
// Additions are queued and merged at the start of the next update; removals
// take effect at once. No reference is taken on a process.
class process_manager {
public:
    process_manager() = default;
    ~process_manager();
    process_manager(const process_manager&) = delete;
    process_manager& operator=(const process_manager&) = delete;

    // The singleton (boost::serialization::singleton<clib::process_manager>).
    static process_manager& get_instance();

    // Queues the process for the next update: 0 for null, else 1. Adding a
    // process twice still calls it once a frame.
    int add(process* p);
    // Takes the process out of the pending and the active lists: 0 for null,
    // 1 when it was there, else 0. Safe from inside an update, also for the
    // process being updated and for processes not yet called this frame
    // (they are skipped).
    int remove(process* p);
    // Merges pending additions, then calls update(ms) on every active process
    // in order of addition. Returns 1.
    int update(std::uint32_t ms);

    std::size_t active_count() const;
    std::size_t pending_count() const { return pending_.size(); }
    bool contains(const process* p) const;

private:
    std::vector<process*> active_;   // removed entries become null during a walk
    std::vector<process*> pending_;  // additions in order
    int walking_ = 0;                // depth of update calls in progress
    bool holes_ = false;             // active_ holds null entries to compact
};

}  // namespace clib
