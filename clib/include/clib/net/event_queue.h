#pragma once
// Events posted by I/O threads and run on the main thread: posting holds a
// reference, running takes a batch under the lock and runs it outside, so an
// event may post more (they run on the next call).
#include <mutex>
#include <vector>

#include "clib/net/session.h"

namespace clib {

class event_queue {
public:
    event_queue() = default;
    event_queue(const event_queue&) = delete;
    event_queue& operator=(const event_queue&) = delete;
    ~event_queue() { discard(); }

    // Queues the event with a reference of its own; 0 for null.
    int post(nevent* e) {
        if (!e) return 0;
        e->add_ref();
        std::lock_guard<std::mutex> lock(lock_);
        filling_.push_back(e);
        return 1;
    }

    // Runs what was queued before the call, in order.
    void run() {
        take();
        run_taken();
    }

    // The two halves of run(), for an owner that must act between taking
    // the batch and running it: take() holds what was queued so far (added
    // to anything taken and not yet run), run_taken() runs it.
    void take() {
        std::lock_guard<std::mutex> lock(lock_);
        processing_.insert(processing_.end(), filling_.begin(), filling_.end());
        filling_.clear();
    }
    void run_taken() {
        for (nevent* e : processing_) {
            e->process();
            e->del_ref();
        }
        processing_.clear();
    }

    // Releases every queued event without running it (shutdown).
    void discard() {
        std::vector<nevent*> events;
        {
            std::lock_guard<std::mutex> lock(lock_);
            events.swap(filling_);
        }
        events.insert(events.end(), processing_.begin(), processing_.end());
        processing_.clear();
        for (nevent* e : events) e->del_ref();
    }

private:
    std::mutex lock_;
    std::vector<nevent*> filling_;
    std::vector<nevent*> processing_;  // main thread only
};

}  // namespace clib
