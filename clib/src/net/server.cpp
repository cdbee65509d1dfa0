// A listening socket whose accepted connections become client sessions.
#include "clib/net/server.h"

#include "take_all.h"

#include <utility>

#include <boost/asio/post.hpp>

#include "clib/base/log.h"
#include "clib/net/client.h"
#include "clib/net/ihandle.h"
#include "clib/net/npackage.h"
#include "clib/net/service_pool.h"

namespace clib {

using tcp = boost::asio::ip::tcp;

server::server(const tcp::endpoint& endpoint, service_pool* pool, ihandle* handler, ifactory* factory)
    : pool_(pool), service_(nullptr), handler_(handler), factory_(factory) {
    // References on the pool and factory are taken even when listening fails below, and the
    // destructor drops them either way.
    if (pool_) pool_->add_ref();
    if (factory_) factory_->add_ref();
    service_ = pool_ ? pool_->next_service() : nullptr;
    if (!service_) return;
    service_->add_ref();
    acceptor_ = new tcp::acceptor(service_->get_io_context());
    boost::system::error_code ec;
    // Each step runs only if the one before succeeded; on any error the acceptor is closed and
    // listening_ stays false, which create_server takes as failure.
    acceptor_->open(endpoint.protocol(), ec);
    if (!ec) acceptor_->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_->bind(endpoint, ec);
    if (!ec) acceptor_->listen(boost::asio::socket_base::max_listen_connections, ec);
    if (ec) {
        debug_log("[net] server cannot listen: %s", ec.message().c_str());
        acceptor_->close(ec);
        return;
    }
    // The port is read back from the socket, so a requested port 0 yields the port the system
    // chose.
    port_ = acceptor_->local_endpoint(ec).port();
    listening_.store(true);
    // The first accept starts on the acceptor's own I/O thread.
    auto self = clib::keep_alive(this);
    // keep_alive holds the server until the posted accept has run.
    boost::asio::post(service_->get_io_context(), [self] { self->accept_next(); });
}

server::~server() {
    for (auto& kv : sessions_) kv.second->del_ref();
    for (session* s : add_) s->del_ref();
    delete acceptor_;
    if (service_) service_->del_ref();
    if (factory_) factory_->del_ref();
    if (pool_) pool_->del_ref();
}

void server::accept_next() {
    if (!listening_.load() || !acceptor_->is_open()) return;
    // Each accepted connection gets the next service in the rotation, so connections spread over
    // the pool while the acceptor stays on its own service.
    service_wrap* target = pool_->next_service();
    client* c = factory_ ? factory_->create_client(target, this, handler_, factory_)
                         : new client(target, this, handler_, nullptr);
    if (!c) return;
    auto self = clib::keep_alive(this);
    // The lambda owns the client's creation reference, so if the accept fails or the server has
    // stopped, the client is dropped with the lambda.
    ref_ptr<client> prepared = ref_ptr<client>::adopt(c);
    acceptor_->async_accept(target->get_io_context(),
                            [self, prepared](const boost::system::error_code& ec, tcp::socket socket) {
                                if (!ec && self->listening_.load()) {
                                    // Added before it reads, so no event of
                                    // it can reach the main thread before
                                    // the server knows it.
                                    self->add_session(prepared.get());
                                    prepared->adopt(std::move(socket));
                                }
                                // Any error other than an abort re-arms the accept; an abort comes
                                // from stop closing the acceptor.
                                if (ec != boost::asio::error::operation_aborted) self->accept_next();
                            });
}

void server::stop() {
    // The exchange lets only the first stop close the acceptor, while later calls still empty the
    // session lists.
    bool was = listening_.exchange(false);
    if (was && acceptor_) {
        // With I/O threads running, the close is posted to the acceptor's own service rather than
        // done from this thread; without them it is done here.
        if (pool_ && pool_->is_started()) {
            auto self = clib::keep_alive(this);
            boost::asio::post(service_->get_io_context(), [self] {
                boost::system::error_code ec;
                self->acceptor_->close(ec);
            });
        } else {
            boost::system::error_code ec;
            acceptor_->close(ec);
        }
    }
    std::vector<session*> all = detail::take_all(add_lock_, add_, sessions_lock_, sessions_);
    // Running sessions close asynchronously; with no I/O threads, their pending operations are
    // released directly instead.
    bool running = pool_ && pool_->is_started();
    for (session* s : all) {
        if (running)
            s->close();
        else
            s->release_pending();
        // The server may be gone before the close completes: the session
        // reports to nobody from now on.
        if (auto* c = dynamic_cast<client*>(s)) c->set_manager(nullptr);
        // This drops the reference the server took in add_session.
        factory_ ? factory_->destroy_client(s) : s->del_ref();
    }
}

void server::add_session(session* s) {
    if (!s) return;
    s->add_ref();
    std::lock_guard<std::mutex> lock(add_lock_);
    add_.push_back(s);
}

void server::remove_session(session* s) {
    if (!s) return;
    std::lock_guard<std::mutex> lock(remove_lock_);
    remove_.push_back(s->get_id());
}

int server::post_event(nevent* e) { return events_.post(e); }

void server::update() {
    // Events are taken before the additions: a session is added before it
    // can post anything, so every session whose events are in this batch
    // gets its on_connect first.
    events_.take();
    std::vector<session*> added;
    {
        std::lock_guard<std::mutex> lock(add_lock_);
        added.swap(add_);
    }
    for (session* s : added) {
        session* old = nullptr;
        {
            std::lock_guard<std::mutex> lock(sessions_lock_);
            auto it = sessions_.find(s->get_id());
            if (it != sessions_.end()) {
                old = it->second;
                it->second = s;
            } else {
                sessions_.emplace(s->get_id(), s);
            }
        }
        if (old) old->del_ref();
        // on_connect runs with no lock held, once for each applied addition, including one that
        // replaced a session with the same id.
        if (handler_) handler_->on_connect(s);
    }
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard<std::mutex> lock(remove_lock_);
        ids.swap(remove_);
    }
    // Removals come after additions, so a session added and removed in one frame still gets
    // on_connect before it is destroyed.
    for (std::uint32_t id : ids) {
        session* gone = nullptr;
        {
            std::lock_guard<std::mutex> lock(sessions_lock_);
            auto it = sessions_.find(id);
            if (it != sessions_.end()) {
                gone = it->second;
                sessions_.erase(it);
            }
        }
        if (gone) factory_ ? factory_->destroy_client(gone) : gone->del_ref();
    }
    // The events taken at the start run only now, with this frame's sessions in place.
    events_.run_taken();
}

std::size_t server::session_count() {
    std::lock_guard<std::mutex> lock(sessions_lock_);
    return sessions_.size();
}

}  // namespace clib
