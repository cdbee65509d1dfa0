// The network manager: sessions and servers, the I/O service pool, and the
// event queue the main thread drains once a frame.
#include "clib/net/net_manager.h"

#include "take_all.h"

#include <algorithm>
#include <set>
#include <utility>

#include "clib/base/log.h"
#include "clib/net/client.h"
#include "clib/net/npackage.h"
#include "clib/net/server.h"
#include "clib/net/service_pool.h"

namespace clib {

namespace {

// Live managers, for the runtime's shutdown. Never destroyed, so managers
// that outlive static destruction can still leave it.
std::mutex& registry_lock() {
    static auto* m = new std::mutex();
    return *m;
}
std::set<net_manager*>& registry() {
    static auto* s = new std::set<net_manager*>();
    return *s;
}

}  // namespace

net_manager::net_manager() {
    sessions_.reserve(11);
    servers_.reserve(11);
    std::lock_guard<std::mutex> lock(registry_lock());
    // Every manager is in the registry from construction until its destructor begins, which is how
    // shutdown_all reaches it.
    registry().insert(this);
}

net_manager::~net_manager() {
    {
        std::lock_guard<std::mutex> lock(registry_lock());
        // The manager leaves the registry before it shuts down, so shutdown_all calls made after
        // this point no longer reach it.
        registry().erase(this);
    }
    shutdown();
}

void net_manager::shutdown_all() {
    std::vector<net_manager*> all;
    {
        std::lock_guard<std::mutex> lock(registry_lock());
        // The set is copied under the lock and each manager is shut down outside it, so in this
        // file the registry lock is never held together with shutdown_lock_.
        all.assign(registry().begin(), registry().end());
    }
    // Managers live as long as the program; shutdown leaves each usable.
    for (net_manager* m : all) m->shutdown();
}

int net_manager::init(std::uint32_t services, std::uint32_t threads) {
    // This lock is held for the whole call, so init and shutdown never interleave.
    std::lock_guard<std::mutex> lock(shutdown_lock_);
    {
        std::lock_guard<std::mutex> a(sessions_lock_);
        std::lock_guard<std::mutex> b(add_sessions_lock_);
        // Additions not applied yet count as well, so a session created this frame still blocks a
        // re-init; init then returns 0 and changes nothing.
        if (!sessions_.empty() || !add_sessions_.empty()) {
            debug_log("[net] init refused: %u sessions are live", unsigned(sessions_.size() + add_sessions_.size()));
            return 0;
        }
    }
    {
        std::lock_guard<std::mutex> a(servers_lock_);
        std::lock_guard<std::mutex> b(add_servers_lock_);
        if (!servers_.empty() || !add_servers_.empty()) return 0;
    }
    // A factory survives init, but shutdown drops it, so an init after shutdown builds a new
    // sample_factory.
    if (!factory_) factory_ = sample_factory::create();
    // An existing pool is taken down in the same order shutdown uses: threads stopped, pending
    // completions run, services released, then the pool's reference dropped.
    if (pool_) {
        pool_->stop();
        pool_->drain();
        pool_->release();
        pool_->del_ref();
        pool_ = nullptr;
        started_ = false;
    }
    pool_ = new service_pool(services);  // throws for 0 services
    // Start hands this to the pool, which runs this many threads for each service: 2 services and
    // 3 threads give 6 I/O threads.
    threads_ = threads;
    return 1;
}

int net_manager::start() {
    // Returns 0 when init was never called or shutdown has run since, and on a second call; only
    // init's pool rebuild and shutdown reset started_.
    if (!pool_ || started_) return 0;
    started_ = true;
    pool_->start(threads_);
    return 1;
}

client* net_manager::create_client(ihandle* handler) {
    if (!pool_ || !factory_) return nullptr;
    // Each client goes to the next service in the pool's rotation.
    client* c = factory_->create_client(pool_->next_service(), this, handler, factory_);
    // The registry takes its own reference and the creation reference goes to the caller; the
    // client joins sessions_ only at the next update.
    if (c) add_session(c);
    return c;
}

server* net_manager::create_server(const boost::asio::ip::tcp::endpoint& endpoint, ihandle* handler) {
    if (!pool_ || !factory_) return nullptr;
    server* s = factory_->create_server(&endpoint, pool_, handler, factory_);
    if (!s) return nullptr;
    // A server that failed to bind or listen is stopped and its only reference dropped, so the
    // caller just sees nullptr.
    if (!s->is_listening()) {
        s->stop();
        s->del_ref();
        return nullptr;
    }
    // This reference is for the pending list; the creation reference goes to the caller.
    s->add_ref();
    {
        std::lock_guard<std::mutex> lock(add_servers_lock_);
        add_servers_.push_back(s);
    }
    have_changes_.store(true);
    return s;
}

void net_manager::remove_server(server* s) {
    if (!s) return;
    // The server stops at once but stays in servers_, and keeps being updated, until the next
    // update applies the removal.
    s->stop();
    {
        std::lock_guard<std::mutex> lock(remove_servers_lock_);
        remove_servers_.push_back(s->get_id());
    }
    have_changes_.store(true);
}

void net_manager::add_session(session* s) {
    if (!s) return;
    s->add_ref();
    {
        std::lock_guard<std::mutex> lock(add_sessions_lock_);
        add_sessions_.push_back(s);
    }
    have_changes_.store(true);
}

void net_manager::remove_session(session* s) {
    if (!s) return;
    // A removal also cancels an addition not applied yet, so a session
    // registered and unregistered within one frame ends unregistered (an
    // addition made after this call still wins).
    session* cancelled = nullptr;
    {
        std::lock_guard<std::mutex> lock(add_sessions_lock_);
        for (auto it = add_sessions_.begin(); it != add_sessions_.end(); ++it) {
            if (*it == s) {
                cancelled = s;
                add_sessions_.erase(it);
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(remove_sessions_lock_);
        // The id is queued even after a cancellation, in case the session is already live.
        remove_sessions_.push_back(s->get_id());
    }
    have_changes_.store(true);
    if (cancelled) cancelled->del_ref();
}

int net_manager::post_event(nevent* e) {
    // When the queue refuses the event, the flag is left as it is and the caller gets 0.
    if (!events_.post(e)) return 0;
    // Raised after the queue's lock is released, so the main thread that
    // sees it does not then wait on this thread for the lock.
    have_events_.store(true);
    return 1;
}

void net_manager::update(std::uint32_t) {
    // Plain loads first: a frame loop polling an idle manager never writes
    // the flags the I/O threads set.
    if (have_changes_.load(std::memory_order_relaxed) && have_changes_.exchange(false)) apply_changes();
    // apply_changes keeps server_total_ current, so update skips the server lock entirely while no
    // server is registered.
    if (server_total_.load() != 0) {
        std::vector<server*> all;
        {
            std::lock_guard<std::mutex> lock(servers_lock_);
            for (auto& kv : servers_) {
                // Each server is held by an extra reference and updated with servers_lock_
                // released, so it survives a removal applied in the meantime.
                kv.second->add_ref();
                all.push_back(kv.second);
            }
        }
        for (server* s : all) {
            s->update();
            s->del_ref();
        }
    }
    // Events run last, after this frame's additions and removals are in place.
    if (have_events_.load(std::memory_order_relaxed) && have_events_.exchange(false)) events_.run();
}

void net_manager::apply_changes() {
    {
        // Removals are applied before additions, so a session removed and then added again in one
        // frame ends registered.
        std::vector<std::uint32_t> ids;
        {
            std::lock_guard<std::mutex> lock(remove_sessions_lock_);
            ids.swap(remove_sessions_);
        }
        std::vector<session*> dropped;
        {
            std::lock_guard<std::mutex> lock(sessions_lock_);
            for (std::uint32_t id : ids) {
                auto it = sessions_.find(id);
                // Ids that are not registered, such as a removal queued twice, are skipped.
                if (it == sessions_.end()) continue;
                dropped.push_back(it->second);
                sessions_.erase(it);
            }
        }
        // The dropped objects are destroyed with no lock held.
        for (session* s : dropped) factory_ ? factory_->destroy_client(s) : s->del_ref();
    }
    {
        std::vector<std::uint32_t> ids;
        {
            std::lock_guard<std::mutex> lock(remove_servers_lock_);
            ids.swap(remove_servers_);
        }
        std::vector<server*> dropped;
        {
            std::lock_guard<std::mutex> lock(servers_lock_);
            for (std::uint32_t id : ids) {
                auto it = servers_.find(id);
                if (it == servers_.end()) continue;
                dropped.push_back(it->second);
                servers_.erase(it);
            }
        }
        for (server* s : dropped) factory_ ? factory_->destroy_server(s) : s->del_ref();
    }
    {
        std::vector<session*> added;
        {
            std::lock_guard<std::mutex> lock(add_sessions_lock_);
            added.swap(add_sessions_);
        }
        std::vector<session*> dropped;
        {
            std::lock_guard<std::mutex> lock(sessions_lock_);
            for (session* s : added) {
                // A session whose id is already registered replaces the old entry, and the old
                // entry's registry reference is dropped directly rather than passed to the
                // factory.
                auto it = sessions_.find(s->get_id());
                if (it != sessions_.end()) {
                    dropped.push_back(it->second);
                    it->second = s;
                } else {
                    sessions_.emplace(s->get_id(), s);
                }
            }
        }
        for (session* s : dropped) s->del_ref();
    }
    {
        std::vector<server*> added;
        {
            std::lock_guard<std::mutex> lock(add_servers_lock_);
            added.swap(add_servers_);
        }
        std::vector<server*> dropped;
        {
            std::lock_guard<std::mutex> lock(servers_lock_);
            for (server* s : added) {
                auto it = servers_.find(s->get_id());
                if (it != servers_.end()) {
                    dropped.push_back(it->second);
                    it->second = s;
                } else {
                    servers_.emplace(s->get_id(), s);
                }
            }
        }
        for (server* s : dropped) s->del_ref();
        // The count is read back under the lock after all four batches, for update's fast check.
        std::lock_guard<std::mutex> lock(servers_lock_);
        server_total_.store(servers_.size());
    }
}

void net_manager::shutdown() {
    std::lock_guard<std::mutex> lock(shutdown_lock_);
    started_ = false;
    if (pool_) pool_->stop();  // I/O threads joined: this thread runs the rest

    // Pending additions are collected too, so a session or server created this frame is closed
    // like a live one.
    std::vector<session*> sessions = detail::take_all(add_sessions_lock_, add_sessions_, sessions_lock_, sessions_);
    std::vector<server*> servers = detail::take_all(add_servers_lock_, add_servers_, servers_lock_, servers_);
    // Close everything, then let the aborted operations complete here so
    // they drop what they hold.
    for (session* s : sessions) s->release_pending();
    for (server* s : servers) s->stop();
    if (pool_) pool_->drain();
    for (session* s : sessions) {
        // Clients are detached from the manager before they are destroyed, so nothing they still
        // run reports back to it.
        if (auto* c = dynamic_cast<client*>(s)) c->set_manager(nullptr);
    }
    for (session* s : sessions) factory_ ? factory_->destroy_client(s) : s->del_ref();
    for (server* s : servers) factory_ ? factory_->destroy_server(s) : s->del_ref();
    server_total_.store(0);
    {
        // Queued removals name objects just destroyed, so they are thrown away rather than applied
        // by a later update.
        std::lock_guard<std::mutex> a(remove_sessions_lock_);
        remove_sessions_.clear();
    }
    {
        std::lock_guard<std::mutex> a(remove_servers_lock_);
        remove_servers_.clear();
    }
    // Events nobody will process: released, not run.
    events_.discard();
    // The pool and factory are released last; with pool_ null, start, create_client and
    // create_server refuse until init runs again.
    if (pool_) {
        pool_->release();
        pool_->del_ref();
        pool_ = nullptr;
    }
    if (factory_) {
        factory_->del_ref();
        factory_ = nullptr;
    }
}

std::size_t net_manager::session_count() {
    std::lock_guard<std::mutex> lock(sessions_lock_);
    return sessions_.size();
}

std::size_t net_manager::server_count() {
    std::lock_guard<std::mutex> lock(servers_lock_);
    return servers_.size();
}

}  // namespace clib
