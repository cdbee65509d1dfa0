#pragma once
// Sessions as their users see them, the event-queue entry they derive from,
// and the interface of the manager that registers them and runs their events.
#include <cstdint>
#include <mutex>
#include <string>

#include "clib/object/refobject.h"

namespace clib {

class npackage;
class npackage_header;

// Something that can sit in a manager's event queue: queued at most once until
// its process() has run.
class nevent : public refobject {
public:
    nevent() = default;
    virtual void process() = 0;

protected:
    ~nevent() override = default;

    // Guards the posted flag (and, in sessions, the swaps done by process()).
    std::mutex nevent_lock_;
    bool posted_ = false;
};

// Session states.
enum : std::uint32_t {
    session_idle = 0,        // made, or connect failed
    session_connecting = 1,  // async_connect started
    session_connected = 2,
    session_closed = 3,
};

class session : public nevent {
public:
    // Delivers queued events to the handler (main thread).
    void process() override {}
    // A new header / package, one reference for the caller.
    virtual npackage_header* new_header() = 0;
    virtual npackage* new_package() = 0;
    // Queues a package for writing (the session takes its own reference);
    // 1, or 0 when refused.
    virtual int send(npackage* package) = 0;
    // Blocking connect; 1 when connected. No connect event follows.
    virtual int connect(const char* host, const char* port) { (void)host; (void)port; return 0; }
    // Starts an asynchronous connect; 1 when started (the connect or the
    // error event follows on the main thread).
    virtual int async_connect(const char* host, const char* port) { (void)host; (void)port; return 0; }
    // Closes asynchronously; the close event follows once.
    virtual void close() {}
    // Drops what outstanding operations hold, when they can never complete.
    virtual void release_pending() {}
    // Idle time-out in milliseconds (0 = none).
    virtual void set_time_out(std::uint32_t ms) { (void)ms; }
    virtual std::uint32_t get_time_out() { return 0; }
    virtual void clear_send_queue() {}
    virtual void clear_recv_queue() {}
    // How warnings name the session: "session <id>" (the id the scripts
    // get), with the peer's address when the session knows it. Any thread.
    virtual std::string describe() const { return "session " + std::to_string(get_id()); }

protected:
    ~session() override = default;
};

// Registers sessions and hands their events to the main thread.
class iclient_manager {
public:
    virtual ~iclient_manager() = default;
    virtual void add_session(session* s) = 0;
    virtual void remove_session(session* s) = 0;
    // Queues an event for the main thread, taking a reference; 0 for null.
    virtual int post_event(nevent* e) = 0;
};

}  // namespace clib
