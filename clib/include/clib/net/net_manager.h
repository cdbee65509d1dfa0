#pragma once
// The network machinery of the process: the pool of I/O services and their
// threads, the package factory, the live sessions and servers, and the event
// queue through which sessions hand their events to the main thread. The
// application calls update() once a frame on the main thread (it is also a
// clib::process); events are then delivered there.
//
// Sessions and servers are keyed by their object id (never reused), so a
// stale removal can never hit a newer object.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "clib/net/event_queue.h"
#include "clib/net/session.h"
#include "clib/object/refobject.h"
#include "clib/process/process.h"

namespace clib {

class client;
class server;
class ihandle;
class sample_factory;
class service_pool;

class net_manager : public iclient_manager, public process, public refobject {
public:
    net_manager();
    // Runs shutdown().
    ~net_manager() override;

    // Makes the factory (once) and a new pool of `services` I/O services with
    // `threads` threads each (started by start()). 1; 0 (nothing changed)
    // while sessions or servers are registered or pending. 0 services throws
    // std::runtime_error("service_pool size is 0") and leaves no pool.
    int init(std::uint32_t services, std::uint32_t threads);
    // 0 without a pool or when already started; else starts the threads, 1.
    int start();
    bool is_started() const { return started_; }

    // A new client on the next I/O service (in turn), with this manager as
    // its manager and the handler given, registered; one reference for the
    // caller. Null before init.
    client* create_client(ihandle* handler);
    // A listening server on the endpoint (address reuse), registered and
    // accepting; one reference for the caller. Null before init or when the
    // endpoint cannot be opened.
    server* create_server(const boost::asio::ip::tcp::endpoint& endpoint, ihandle* handler);
    // Stops a server and unregisters it at the next update.
    void remove_server(server* s);

    // iclient_manager (add/remove from the main thread, post from any thread).
    // A removal takes effect at the next update; it also cancels a pending
    // addition of the same session.
    void add_session(session* s) override;
    void remove_session(session* s) override;
    int post_event(nevent* e) override;

    // Applies removals, then additions, lets servers run their steps, then
    // delivers queued events in order. Main thread only.
    void update(std::uint32_t ms) override;

    // Stops and joins the I/O threads, closes every session and lets its
    // outstanding operations finish aborted, releases sessions, servers and
    // queued events, then the pool. Safe to call more than once; the manager
    // can be initialised again afterwards.
    void shutdown();

    std::size_t session_count();
    std::size_t server_count();
    service_pool* get_pool() const { return pool_; }

    // Shuts down every live manager (the runtime's ordered shutdown).
    static void shutdown_all();

private:
    void apply_changes();

    std::mutex shutdown_lock_;
    service_pool* pool_ = nullptr;
    bool started_ = false;
    std::uint32_t threads_ = 0;

    std::mutex sessions_lock_;
    std::unordered_map<std::uint32_t, session*> sessions_;
    std::mutex servers_lock_;
    std::unordered_map<std::uint32_t, server*> servers_;

    std::mutex add_sessions_lock_;
    std::vector<session*> add_sessions_;
    std::mutex add_servers_lock_;
    std::vector<server*> add_servers_;
    std::mutex remove_sessions_lock_;
    std::vector<std::uint32_t> remove_sessions_;
    std::mutex remove_servers_lock_;
    std::vector<std::uint32_t> remove_servers_;

    sample_factory* factory_ = nullptr;

    // Set when a queue above got an entry, so that an idle update takes
    // no lock (and a busy I/O thread rarely meets a held one).
    std::atomic<bool> have_changes_{false};
    std::atomic<bool> have_events_{false};
    std::atomic<std::size_t> server_total_{0};

    event_queue events_;
};

}  // namespace clib
