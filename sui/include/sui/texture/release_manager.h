#pragma once
// The deferred-release queue of the UI: objects whose last reference went
// wait here and are released a share at a time each frame (queue length /
// 300, plus one), or all at once on a memory warning.
#include <cstdint>
#include <deque>

#include "clib/object/refobject.h"

namespace sui {

// An object that decides itself what its turn in the queue means (the UI
// texture: destroyed if still unreferenced, else kept).
class deferred_release {
public:
    virtual ~deferred_release() = default;
    virtual void on_release_turn() = 0;
};

class sui_release_manager {
public:
    static sui_release_manager& get_instance();

    sui_release_manager(const sui_release_manager&) = delete;
    sui_release_manager& operator=(const sui_release_manager&) = delete;

    // Takes one reference on the object and queues it; null does nothing.
    void add_object(clib::refobject* object);
    // Queues an object without a reference; null does nothing.
    void add_deferred(deferred_release* object);
    // Main thread, once a frame: releases n / divisor + 1 of n queued entries,
    // oldest first.
    void update();
    // Releases every entry, oldest first (entries queued meanwhile too).
    void release_all();

    std::size_t size() const { return queue_.size(); }
    std::uint32_t get_divisor() const { return divisor_; }

private:
    sui_release_manager() = default;
    ~sui_release_manager();

    struct entry {
        clib::refobject* object;
        deferred_release* deferred;
    };
    void release_front();

    std::uint32_t divisor_ = 300;
    std::deque<entry> queue_;
};

}  // namespace sui
