// TCP client sessions: connect, the read loop with heartbeat answers, the
// coalescing writer, the idle timer, close, and event delivery.
#include "clib/base/settings.h"
#include "clib/net/client.h"

#include <array>
#include <cassert>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "clib/base/log.h"
#include "clib/memory/memory_manager.h"
#include "clib/net/ihandle.h"
#include "clib/net/npackage.h"
#include "clib/net/peer_warnings.h"
#include "clib/net/service_pool.h"

namespace clib {

namespace {

std::atomic<std::size_t> g_live_clients{0};

// A read's completion: done once need bytes are in; until then each read may
// take all the room left (asio's own conditions cap a single read at 64 KiB,
// which would split every full-size chunk in two).
struct at_least {
    std::size_t need;
    std::size_t room;
    std::size_t operator()(const boost::system::error_code& ec, std::size_t n) const {
        return ec || n >= need ? 0 : room - n;
    }
};

}  // namespace

std::size_t client::live_count() { return g_live_clients.load(); }

bool client::parse_recv_cap(const char* text, std::size_t* out, std::string* why) {
    std::uint64_t v = 0;
    if (!parse_setting_count(text, 65536, SIZE_MAX, &v, why)) return false;
    if (out) *out = static_cast<std::size_t>(v);
    return true;
}

std::size_t client::default_recv_cap() {
    static const std::size_t cap = [] {
        std::size_t v = 4u << 20;
        const char* s = clib::get_setting("GAMECLIENT_NET_RECV_CAP");
        if (s && *s) parse_recv_cap(s, &v, nullptr);
        return v;
    }();
    return cap;
}

client::client(service_wrap* service, iclient_manager* manager, ihandle* handler, ifactory* factory)
    : service_(ref_ptr<service_wrap>::share(service)),
      strand_(boost::asio::make_strand(service->get_io_context())),
      socket_(service->get_io_context()),
      handler_(handler),
      manager_(manager),
      factory_(factory),
      bodies_(ref_ptr<npackage_body_pool>::adopt(new npackage_body_pool())),
      recv_cap_(default_recv_cap()),
      timer_(service->get_io_context()) {
    if (factory_) factory_->add_ref();
    batch_ = static_cast<std::uint8_t*>(memory_manager::get_mutable_instance().allocate(client_batch_size));
    cur_header_ = new_header();
    g_live_clients.fetch_add(1);
}

client::~client() {
    boost::system::error_code ec;
    if (socket_.is_open()) socket_.close(ec);
    for (npackage* p : send_queue_) p->del_ref();
    for (npackage* p : recv_queue_) p->del_ref();
    for (npackage* p : delivering_) p->del_ref();
    if (writing_) writing_->del_ref();
    if (cur_package_) cur_package_->del_ref();
    if (cur_header_) cur_header_->del_ref();
    if (batch_) memory_manager::get_mutable_instance().free(batch_);
    if (factory_) factory_->del_ref();
    g_live_clients.fetch_sub(1);
}

npackage_header* client::new_header() {
    return factory_ ? factory_->create_header(this) : new npackage_header();
}

npackage* client::new_package() {
    return factory_ ? factory_->create_package(this) : new npackage();
}

void client::set_manager(iclient_manager* manager) {
    std::lock_guard<std::mutex> lock(nevent_lock_);
    manager_ = manager;
}

void client::post_self() {
    std::lock_guard<std::mutex> lock(nevent_lock_);
    if (posted_ || !manager_) return;
    posted_ = true;
    manager_->post_event(this);
}

void client::set_no_delay() {
    // Packages are small and written whole (or coalesced by the writer):
    // send them at once instead of waiting for more.
    boost::system::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
}

int client::unregister_failed() {
    std::lock_guard<std::mutex> lock(nevent_lock_);
    if (manager_) manager_->remove_session(this);
    return 0;
}

void client::set_error(std::uint32_t bit) { error_bits_.fetch_or(bit); }

// ---------------------------------------------------------------- connect

int client::connect(const char* host, const char* port) {
    if (state_.load() != session_idle || stopped_.load() || connect_outstanding_.load() ||
        close_posted_.load())
        return 0;
    if (!host || !port || !*host || !*port) return unregister_failed();
    auto& io = service_->get_io_context();
    boost::system::error_code ec;
    tcp::resolver resolver(io);
    auto results = resolver.resolve(host, port, ec);
    if (ec || results.empty()) {
        warning_log("cannot reach the server %s:%s: %s", host, port, ec ? ec.message().c_str() : "no address");
        return unregister_failed();
    }
    // The connect runs on a socket of our own; the session's socket is only
    // touched on the I/O thread, which takes this one over.
    tcp::socket s(io);
    s.connect(results.begin()->endpoint(), ec);
    if (ec) {
        warning_log("cannot reach the server %s:%s: %s", host, port, ec.message().c_str());
        return unregister_failed();
    }
    {
        std::lock_guard<std::mutex> lock(nevent_lock_);
        if (manager_) manager_->add_session(this);
    }
    host_ = host;
    port_ = port;
    state_.store(session_connected);
    adopt(std::move(s));
    return 1;
}

std::string client::describe() const {
    // host_ and port_ are set before the session's I/O starts and never again.
    std::string name = session::describe();
    if (!host_.empty()) name += " (" + host_ + ":" + port_ + ")";
    return name;
}

void client::adopt(tcp::socket&& socket) {
    state_.store(session_connected);
    auto holder = std::make_shared<tcp::socket>(std::move(socket));
    auto self = clib::keep_alive(this);
    boost::asio::post(strand_, [self, holder] {
        client* c = self.get();
        if (c->stopped_.load()) {
            boost::system::error_code ec;
            holder->close(ec);
            c->post_self();
            return;
        }
        c->socket_ = std::move(*holder);
        c->set_no_delay();
        c->restart_timer();
        c->start_read();
        c->run_writer();
    });
}

int client::async_connect(const char* host, const char* port) {
    // Only a fresh session connects: one that is connecting or connected,
    // closed, or whose connect failed (and left its manager) is refused.
    if (state_.load() != session_idle || stopped_.load() || connect_outstanding_.load() ||
        close_posted_.load())
        return 0;
    if (host) host_ = host;
    if (port) port_ = port;
    if (host_.empty() || port_.empty()) return unregister_failed();
    boost::system::error_code ec;
    tcp::resolver resolver(service_->get_io_context());
    auto results = resolver.resolve(host_, port_, ec);
    // Unregistered when the name does not resolve: nothing will ever
    // report on this attempt, and the manager must not keep it.
    if (ec || results.empty()) {
        warning_log("cannot reach the server %s:%s: %s", host_.c_str(), port_.c_str(),
                    ec ? ec.message().c_str() : "no address");
        return unregister_failed();
    }
    {
        std::lock_guard<std::mutex> lock(nevent_lock_);
        if (manager_) manager_->add_session(this);
    }
    state_.store(session_connecting);
    connect_outstanding_.store(true);
    auto self = clib::keep_alive(this);
    boost::asio::post(strand_, [self, results] {
        client* c = self.get();
        if (c->stopped_.load()) {  // closed before the connect could start
            c->connect_outstanding_.store(false);
            c->post_self();
            return;
        }
        c->restart_timer();
        boost::asio::async_connect(
            c->socket_, results,
            boost::asio::bind_executor(c->strand_, [self](const error_code& e, const tcp::endpoint&) {
                self->after_connect(e);
            }));
    });
    return 1;
}

void client::after_connect(const error_code& ec) {
    if (stopped_.load()) {
        // A close during the connect: reported as a close, not as an error.
        connect_outstanding_.store(false);
        post_self();
        return;
    }
    if (ec) {
        warning_log("cannot reach the server %s:%s: %s", host_.c_str(), port_.c_str(), ec.message().c_str());
        boost::system::error_code ignored;
        timer_.cancel(ignored);
        socket_.close(ignored);
        state_.store(session_idle);
        set_error(net_error_connect);
        stopped_.store(true);
        write_in_progress_.store(false);
        read_in_progress_.store(false);
    } else {
        state_.store(session_connected);
        connect_event_.store(true);
        set_no_delay();
        restart_timer();
        start_read();
        run_writer();
    }
    connect_outstanding_.store(false);
    post_self();
}

// ---------------------------------------------------------------- reading

void client::start_read() {
    if (read_in_progress_.load() || stopped_.load()) return;
    state_.store(session_connected);
    read_in_progress_.store(true);
    next_frame();
}

bool client::over_recv_cap() {
    if (recv_bytes_.load() <= recv_cap_.load()) return false;
    // The main thread has not taken what arrived: stop reading until it
    // has, so a fast peer cannot fill the memory. Frames already in the
    // read-ahead wait there.
    read_paused_.store(true);
    return true;
}

void client::fail_read() {
    read_in_progress_.store(false);
    if (cur_package_) cur_package_->del_ref();
    cur_package_ = nullptr;
    if (!stopped_.load()) {
        set_error(net_error_read);
        close();
    }
    post_self();
}

// A read counts as running until what it received is queued (see process:
// a close is delivered only once no read runs and nothing waits). Frames are
// taken from the read-ahead bytes first; a body that goes past them is read
// into its package directly, together with whatever follows it on the socket
// (up to the read-ahead's size), so that a stream of chunks costs one read
// each and small frames arrive several to a read.
void client::next_frame() {
    for (;;) {
        if (stopped_.load() || over_recv_cap()) {
            read_in_progress_.store(false);
            post_self();
            return;
        }
        const std::uint32_t have = ahead_end_ - ahead_at_;
        if (have < npackage_header_size) {
            refill_ahead();
            return;
        }
        const std::uint8_t* head = ahead_ + ahead_at_;
        // The header object is made when bytes arrive rather than when the
        // read starts (the main thread is then busy less often with the
        // allocator), and is kept across heartbeats.
        if (!cur_header_) cur_header_ = new_header();
        const bool bad = !cur_header_->set(head, npackage_header_size) ||
                         cur_header_->get_total_length() > npackage_max_length ||
                         cur_header_->get_total_length() < npackage_header_size;
        if (bad) {
            peer_warnings::shared().report(
                this, "a frame of length " + std::to_string(load_le(head + 4, 4)) + " (message id " +
                          std::to_string(load_le(head, 4)) + ") was refused, lengths run from " +
                          std::to_string(npackage_header_size) + " to " + std::to_string(npackage_max_length) +
                          "; the session is closed");
            fail_read();
            return;
        }
        ahead_at_ += npackage_header_size;
        const std::uint32_t body = cur_header_->get_body_length();
        const std::uint32_t id = cur_header_->get_message_id();
        if (body == 0 && (id == 0 || id == 1)) {
            // Heartbeat: answer a request (id 0) with id 1; deliver neither.
            if (id == 0) send_heartbeat(1);
            continue;
        }
        npackage* p = new_package();
        if (!p->take_body(body, bodies_.get())) {
            peer_warnings::shared().report(this, "no memory for the body of a frame of " + std::to_string(body) +
                                                     " bytes (message id " + std::to_string(id) +
                                                     "); the session is closed");
            p->del_ref();
            fail_read();
            return;
        }
        p->set_header(cur_header_);
        cur_header_->del_ref();
        cur_header_ = nullptr;
        const std::uint32_t in_hand = std::min(body, ahead_end_ - ahead_at_);
        if (in_hand) std::memcpy(p->get_data(), ahead_ + ahead_at_, in_hand);
        ahead_at_ += in_hand;
        if (in_hand == body) {
            push_received(p);
            post_self();
            continue;
        }
        // The rest of the body, then into the read-ahead whatever else came.
        ahead_at_ = ahead_end_ = 0;
        cur_package_ = p;
        body_left_ = body - in_hand;
        std::array<boost::asio::mutable_buffer, 2> bufs{boost::asio::buffer(p->get_data() + in_hand, body_left_),
                                                        boost::asio::buffer(ahead_, client_read_ahead)};
        auto self = clib::keep_alive(this);
        boost::asio::async_read(socket_, bufs, at_least{body_left_, std::size_t(body_left_) + client_read_ahead},
                                boost::asio::bind_executor(strand_, [self](const error_code& e, std::size_t n) {
                                    self->on_body(e, n);
                                }));
        return;
    }
}

void client::refill_ahead() {
    const std::uint32_t have = ahead_end_ - ahead_at_;
    if (have && ahead_at_) std::memmove(ahead_, ahead_ + ahead_at_, have);
    ahead_at_ = 0;
    ahead_end_ = have;
    auto self = clib::keep_alive(this);
    boost::asio::async_read(socket_, boost::asio::buffer(ahead_ + have, client_read_ahead - have),
                            at_least{npackage_header_size - have, client_read_ahead - have},
                            boost::asio::bind_executor(strand_, [self](const error_code& ec, std::size_t n) {
                                self->on_ahead(ec, n);
                            }));
}

void client::on_ahead(const error_code& ec, std::size_t n) {
    restart_timer();
    if (ec) {
        fail_read();
        return;
    }
    ahead_end_ += static_cast<std::uint32_t>(n);
    next_frame();
}

void client::on_body(const error_code& ec, std::size_t n) {
    restart_timer();
    if (ec) {
        fail_read();
        return;
    }
    npackage* p = cur_package_;
    cur_package_ = nullptr;
    ahead_at_ = 0;
    ahead_end_ = static_cast<std::uint32_t>(n - body_left_);
    body_left_ = 0;
    push_received(p);
    post_self();
    next_frame();
}

bool client::packages_waiting() {
    std::lock_guard<std::mutex> lock(recv_lock_);
    return !recv_queue_.empty();
}

void client::push_received(npackage* p) {
    if (arrival_observer* o = observer_.load()) o->on_arrival(this, p);
    std::lock_guard<std::mutex> lock(recv_lock_);
    recv_queue_.push_back(p);
    recv_bytes_.fetch_add(std::size_t(p->get_body_size()) + npackage_header_size);
}

// ---------------------------------------------------------------- writing

int client::send(npackage* package) {
    if (!package) return 0;
    npackage_header* h = package->get_header();
    if (!h) return 0;
    std::uint64_t total = std::uint64_t(npackage_header_size) + package->get_body_size();
    if (total > npackage_max_length || h->get_total_length() > npackage_max_length) return 0;
    if (closing() || state_.load() == session_closed) return 0;
    package->add_ref();
    bool kick;
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        send_queue_.push_back(package);
        kick = !write_in_progress_.load() && send_queue_.size() == 1;
    }
    if (kick) {
        auto self = clib::keep_alive(this);
        boost::asio::post(strand_, [self] { self->run_writer(); });
    }
    return 1;
}

void client::write_one(npackage* p) {
    // Header and body in one gathered write, the body straight from the package.
    writing_ = p;
    std::uint32_t body = p->get_body_size();
    store_le(out_header_, p->get_header()->get_message_id(), 4);
    store_le(out_header_ + 4, npackage_header_size + body, 4);
    write_in_progress_.store(true);
    write_count_.fetch_add(1);
    auto self = clib::keep_alive(this);
    auto done = boost::asio::bind_executor(strand_, [self](const error_code& ec, std::size_t) { self->on_write(ec); });
    if (body == 0) {
        boost::asio::async_write(socket_, boost::asio::buffer(out_header_, 8), std::move(done));
    } else {
        std::array<boost::asio::const_buffer, 2> bufs{boost::asio::buffer(out_header_, 8),
                                                      boost::asio::buffer(p->get_data(), body)};
        boost::asio::async_write(socket_, bufs, std::move(done));
    }
}

void client::run_writer() {
    std::lock_guard<std::mutex> lock(send_lock_);
    if (state_.load() != session_connected || stopped_.load() || write_in_progress_.load() ||
        send_queue_.empty())
        return;
    for (;;) {
        npackage* p = send_queue_.front();
        std::uint32_t body = p->get_body_size();
        std::uint32_t need = npackage_header_size + body;
        if (send_queue_.size() == 1 && batch_used_ == 0) {
            send_queue_.pop_front();
            write_one(p);
            return;
        }
        if (batch_used_ + need > client_batch_size || !batch_) {
            if (batch_used_ > 0) break;  // p stays first in the queue
            send_queue_.pop_front();
            write_one(p);
            return;
        }
        send_queue_.pop_front();
        store_le(batch_ + batch_used_, p->get_header()->get_message_id(), 4);
        store_le(batch_ + batch_used_ + 4, need, 4);
        if (body) std::memcpy(batch_ + batch_used_ + 8, p->get_data(), body);
        batch_used_ += need;
        p->del_ref();
        if (send_queue_.empty()) break;
    }
    write_in_progress_.store(true);
    write_count_.fetch_add(1);
    auto self = clib::keep_alive(this);
    boost::asio::async_write(socket_, boost::asio::buffer(batch_, batch_used_),
                             boost::asio::bind_executor(strand_, [self](const error_code& ec, std::size_t) {
                                 self->on_write(ec);
                             }));
}

void client::on_write(const error_code& ec) {
    bool more;
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        if (writing_) writing_->del_ref();
        writing_ = nullptr;
        batch_used_ = 0;
        write_in_progress_.store(false);
        more = !send_queue_.empty();
    }
    if (ec || stopped_.load()) {
        if (ec && !stopped_.load()) {
            set_error(net_error_write);
            close();
        }
        post_self();
        return;
    }
    if (more) run_writer();
}

// ---------------------------------------------------------------- closing

void client::close() {
    {
        std::lock_guard<std::mutex> lock(close_lock_);
        if (close_posted_.load() || state_.load() == session_closed) return;
        close_posted_.store(true);
    }
    auto self = clib::keep_alive(this);
    boost::asio::post(strand_, [self] { self->close_step(); });
}

void client::close_step() {
    // Stopped first, so the aborted reads and writes raise no error.
    stopped_.store(true);
    boost::system::error_code ec;
    timer_.cancel(ec);
    if (state_.load() != session_closed && socket_.is_open()) socket_.close(ec);
    state_.store(session_closed);
    close_event_.store(true);
    clear_send_queue();
    post_self();
    std::lock_guard<std::mutex> lock(close_lock_);
    close_posted_.store(false);
}

void client::abort_io() {
    stopped_.store(true);
    boost::system::error_code ec;
    timer_.cancel(ec);
    if (socket_.is_open()) socket_.close(ec);
    if (state_.load() != session_idle) {
        state_.store(session_closed);
        close_event_.store(true);
    }
    clear_send_queue();
}

void client::release_pending() {
    // Outstanding operations hold their references in their completion
    // handlers; closing the socket and the timer makes them complete
    // (aborted) the next time the stopped I/O service is drained.
    abort_io();
}

void client::clear_send_queue() {
    std::deque<npackage*> q;
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        q.swap(send_queue_);
    }
    for (npackage* p : q) p->del_ref();
}

void client::clear_recv_queue() {
    std::vector<npackage*> q;
    {
        std::lock_guard<std::mutex> lock(recv_lock_);
        q.swap(recv_queue_);
    }
    std::size_t bytes = 0;
    for (npackage* p : q) {
        bytes += std::size_t(p->get_body_size()) + npackage_header_size;
        p->del_ref();
    }
    recv_bytes_.fetch_sub(bytes);
}

// ---------------------------------------------------------------- idle timer

void client::send_heartbeat(std::uint32_t id) {
    npackage* p = new_package();
    npackage_header* h = new_header();
    h->set_message_id(id);
    p->set_header(h);
    h->del_ref();
    send(p);
    p->del_ref();
}

void client::set_time_out(std::uint32_t ms) {
    time_out_.store(ms);
    // A session still connecting arms its timer when the connect completes;
    // one that is connected already would otherwise wait for data first.
    if (ms == 0 || stopped_.load() || state_.load() != session_connected) return;
    auto self = clib::keep_alive(this);
    boost::asio::post(strand_, [self] {
        if (!self->stopped_.load()) self->restart_timer();
    });
}

void client::restart_timer() {
    idle_count_ = 0;
    last_activity_ = std::chrono::steady_clock::now();
    if (time_out_.load() == 0 || stopped_.load()) return;
    if (timer_waits_.load() == 0) arm_timer();
}

void client::arm_timer() {
    std::uint32_t t = time_out_.load();
    if (t == 0 || stopped_.load()) return;
    timer_.expires_at(last_activity_ + std::chrono::milliseconds(std::uint64_t(t) * (idle_count_ + 1u)));
    timer_waits_.fetch_add(1);
    auto self = clib::keep_alive(this);
    timer_.async_wait(boost::asio::bind_executor(strand_, [self](const error_code& ec) { self->on_timer(ec); }));
}

void client::on_timer(const error_code& ec) {
    timer_waits_.fetch_sub(1);
    if (stopped_.load()) {
        post_self();  // may be the last operation after a close
        return;
    }
    if (ec) return;
    std::uint32_t t = time_out_.load();
    if (t == 0) return;
    auto now = std::chrono::steady_clock::now();
    if (read_paused_.load()) {
        // Data is waiting for the main thread: the peer is not silent.
        idle_count_ = 0;
        last_activity_ = now;
        arm_timer();
        return;
    }
    auto due = last_activity_ + std::chrono::milliseconds(std::uint64_t(t) * (idle_count_ + 1u));
    if (now < due) {  // data arrived since this wait was armed
        arm_timer();
        return;
    }
    if (idle_count_ <= 2 && state_.load() == session_connected) {
        send_heartbeat(0);
        ++idle_count_;
        arm_timer();
        return;
    }
    timeout_event_.store(true);
    post_self();
}

// ---------------------------------------------------------------- delivery

void client::process() {
    std::vector<npackage*> got;
    std::uint32_t bits;
    {
        std::lock_guard<std::mutex> lock(nevent_lock_);
        posted_ = false;
        // The error bits before the packages: every package received before
        // an error seen here is then in the queue taken below, so it is
        // delivered before that error.
        bits = error_bits_.exchange(0);
        {
            std::lock_guard<std::mutex> rl(recv_lock_);
            got.swap(recv_queue_);
        }
    }

    // A connect that completed is reported even when the session failed or
    // closed before this delivery: its error and close follow.
    std::uint32_t st = state_.load();
    if (connect_event_.load() && (st == session_connected || st == session_closed)) {
        connect_event_.store(false);
        if (handler_) handler_->on_connect(this);
    } else if (state_.load() == session_idle && stopped_.load()) {
        // The asynchronous connect failed: one error event, then the
        // session leaves its manager without a close event.
        for (npackage* p : got) p->del_ref();
        if (bits && handler_) handler_->on_error(this, bits);
        std::lock_guard<std::mutex> lock(nevent_lock_);
        if (manager_ && !connect_outstanding_.load()) manager_->remove_session(this);
        return;
    }
    // Each package stops counting once delivered, and reading resumes as
    // soon as half the cap is free again: the I/O thread refills while the
    // rest of a large batch is delivered, instead of waiting for all of it.
    bool resumed = false;
    auto resume_reading = [this, &resumed](std::size_t below) {
        if (resumed || !read_paused_.load() || recv_bytes_.load() > below) return;
        resumed = true;
        auto self = clib::keep_alive(this);
        boost::asio::post(strand_, [self] {
            self->read_paused_.store(false);
            self->start_read();
        });
    };
    for (npackage* p : got) {
        const std::size_t size = std::size_t(p->get_body_size()) + npackage_header_size;
        if (handler_) handler_->on_package(this, p);
        p->del_ref();
        recv_bytes_.fetch_sub(size);
        resume_reading(recv_cap_.load() / 2);
    }
    got.clear();
    // Checked on every delivery, not only after one that carried bytes: the
    // I/O thread may pause just after the bytes it counted were taken (it
    // posts the session again after pausing, so this runs once more).
    resume_reading(recv_cap_.load());
    if (handler_) {
        if (bits) handler_->on_error(this, bits);
        const bool closed = close_event_.load() && !read_in_progress_.load() && !write_in_progress_.load() &&
                            !connect_outstanding_.load();
        if (closed && packages_waiting()) {
            // Packages queued after the ones taken above go first: the close
            // waits for the next delivery.
            post_self();
        } else if (closed) {
            // An error set since the bits were read (the I/O thread fails and
            // closes in one go) is delivered before the close, never after.
            if (const std::uint32_t late = error_bits_.exchange(0)) handler_->on_error(this, late);
            if (close_event_.exchange(false) && handler_) handler_->on_close(this);
        } else if (!bits && timeout_event_.load() && state_.load() != session_closed) {
            timeout_event_.store(false);
            if (handler_) handler_->on_timeout(this);
        }
    } else if (close_event_.load() && !read_in_progress_.load() && !write_in_progress_.load() &&
               !connect_outstanding_.load()) {
        close_event_.store(false);
    }
    // The session leaves its manager once its close was delivered.
    if (stopped_.load() && state_.load() == session_closed && !close_event_.load() && !read_in_progress_.load() &&
        !write_in_progress_.load() && timer_waits_.load() == 0 && !connect_outstanding_.load()) {
        std::lock_guard<std::mutex> lock(nevent_lock_);
        if (manager_) manager_->remove_session(this);
    }
}

}  // namespace clib
