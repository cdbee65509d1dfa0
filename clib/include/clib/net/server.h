#pragma once
// A listening socket that makes a client for every accepted connection and
// runs those clients' events like the network manager does. The handler is
// not owned; it gets on_connect for every accepted session (in the server's
// per-frame step) and then the sessions' events.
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

namespace clib {

class client;
class ifactory;
class ihandle;
class service_pool;
class service_wrap;

class server : public iclient_manager, public refobject {
public:
    // Opens the acceptor on the endpoint with address reuse and starts
    // accepting; is_listening() tells whether that worked.
    server(const boost::asio::ip::tcp::endpoint& endpoint, service_pool* pool, ihandle* handler,
           ifactory* factory);

    bool is_listening() const { return listening_.load(); }
    // The port actually bound (useful with port 0).
    std::uint16_t get_port() const { return port_; }

    // Stops accepting, closes and releases every session. Safe repeatedly.
    void stop();
    // Per-frame step (main thread): additions (each gets on_connect),
    // removals, then queued events.
    void update();

    void add_session(session* s) override;
    void remove_session(session* s) override;
    int post_event(nevent* e) override;

    std::size_t session_count();

protected:
    ~server() override;

private:
    void accept_next();

    service_pool* pool_;
    service_wrap* service_;
    ihandle* handler_;
    ifactory* factory_;
    boost::asio::ip::tcp::acceptor* acceptor_ = nullptr;
    std::atomic<bool> listening_{false};
    std::uint16_t port_ = 0;

    std::mutex sessions_lock_;
    std::unordered_map<std::uint32_t, session*> sessions_;
    std::mutex add_lock_;
    std::vector<session*> add_;
    std::mutex remove_lock_;
    std::vector<std::uint32_t> remove_;
    event_queue events_;
};

}  // namespace clib
