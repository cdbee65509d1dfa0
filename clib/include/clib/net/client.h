#pragma once
// One TCP connection exchanging packages: connects (blocking or not), reads
// packages continuously (a read takes what follows a frame too, up to
// client_read_ahead bytes), answers heartbeats, coalesces small packages into
// writes of at most 8196 bytes, watches an idle time-out, and closes.
//
// Threads: every socket and timer call runs on the session's I/O thread
// (through a strand of the bound I/O service); connect, async_connect, send,
// close, set_time_out and process are called on the main thread (send also
// from the I/O thread) and hand the socket work over. Events are collected
// under locks and delivered by process() on the main thread, in this order:
// connect, packages, errors, then close or time-out.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/core/noncopyable.hpp>

#include "clib/net/body_pool.h"
#include "clib/net/session.h"

namespace clib {

class ihandle;
class ifactory;
class service_wrap;

// Bytes of one coalesced write.
constexpr std::uint32_t client_batch_size = 8196;
// Bytes a read may take past the frame it completes.
constexpr std::uint32_t client_read_ahead = 16384;

// Sees every received package on the session's I/O thread, just before it is
// queued for process(). It may read the package's bytes (get_data, not the
// stream's read position, which the main thread's reader starts from) and
// keeps nothing of it; it runs beside the main thread, so whatever else it
// touches must be guarded.
class arrival_observer {
public:
    virtual ~arrival_observer() = default;
    virtual void on_arrival(session* s, npackage* package) = 0;
};

class client : public session, private boost::noncopyable {
public:
    // Made by a factory (or directly by tests): bound to the service (one
    // reference held), reporting to the manager (not owned; may be null),
    // calling the handler (not owned; may be null), asking the factory for
    // headers and packages (one reference held; may be null).
    client(service_wrap* service, iclient_manager* manager, ihandle* handler, ifactory* factory);

    void process() override;
    npackage_header* new_header() override;
    npackage* new_package() override;
    // 0 for null, for a package without header, for a total length above
    // 819200 and once the session is closing or closed (or its connect
    // failed). Packages sent before the connection is up wait for it.
    int send(npackage* package) override;
    // Resolves on the calling thread and connects to the first address,
    // waiting for the result. 1 when connected (no connect event follows);
    // 0 for a session that is not fresh (see async_connect); 0 and the
    // session unregistered for a null or empty host or port, a name that
    // does not resolve or a refused connect.
    int connect(const char* host, const char* port) override;
    // A null argument keeps the stored one. 0 and the session unregistered
    // when the stored host or port is empty or the name does not resolve;
    // 0 alone when the session is not fresh (connecting, connected, closed, or its
    // connect failed: make a new session to try again); else 1 and the
    // connect runs on the I/O thread.
    int async_connect(const char* host, const char* port) override;
    // Safe to call repeatedly, from any state; the close event arrives once.
    void close() override;
    void release_pending() override;
    // A session already connected arms its idle timer at once.
    void set_time_out(std::uint32_t ms) override;
    std::uint32_t get_time_out() override { return time_out_.load(); }
    void clear_send_queue() override;
    void clear_recv_queue() override;
    // "session <id> (host:port)" once a connect named the peer.
    std::string describe() const override;

    // Main thread.
    void set_handler(ihandle* handler) { handler_ = handler; }
    ihandle* get_handler() const { return handler_; }
    std::uint32_t get_state() const { return state_.load(); }
    service_wrap* get_service() const { return service_.get(); }
    // Any thread; null removes it. The observer must stay alive while the
    // session reads (a long-lived object).
    void set_arrival_observer(arrival_observer* o) { observer_.store(o); }
    // Changes the manager the session reports to (null: none). The network
    // manager detaches its sessions this way when it shuts down.
    void set_manager(iclient_manager* manager);

    // Reads pause while received but undelivered body bytes exceed this many
    // (default: default_recv_cap()) and resume once process() has delivered
    // enough of them to bring the count down to half of it.
    void set_recv_cap(std::size_t bytes) { recv_cap_.store(bytes); }
    // The default cap: the GAMECLIENT_NET_RECV_CAP setting in bytes, else 4 MiB.
    static std::size_t default_recv_cap();
    // The setting's text as a cap: a whole number of bytes, at least 65536.
    static bool parse_recv_cap(const char* text, std::size_t* out, std::string* why);

    // Clients alive in the process (for leak checks).
    static std::size_t live_count();
    // Socket writes started so far (a coalesced batch counts once).
    std::uint64_t get_write_count() const { return write_count_.load(); }
    // Received bytes (headers included) not yet delivered by process().
    std::size_t get_pending_recv_bytes() const { return recv_bytes_.load(); }
    // Where the bodies of received packages are recycled (lent).
    npackage_body_pool* get_body_pool() const { return bodies_.get(); }

    // Server side: takes over an accepted socket (of this client's I/O
    // service) and starts reading, on the I/O thread.
    void adopt(boost::asio::ip::tcp::socket&& socket);
    // Used at shutdown once the I/O threads are stopped: closes the socket
    // and cancels the timer from the calling thread.
    void abort_io();

protected:
    ~client() override;

private:
    using tcp = boost::asio::ip::tcp;
    using error_code = boost::system::error_code;

    void start_read();
    void next_frame();
    bool over_recv_cap();
    void fail_read();
    void refill_ahead();
    void on_ahead(const error_code& ec, std::size_t n);
    void on_body(const error_code& ec, std::size_t n);
    void push_received(npackage* p);
    bool packages_waiting();
    void run_writer();
    void write_one(npackage* p);
    void on_write(const error_code& ec);
    void close_step();
    // A bodiless package: id 0 asks the peer for an answer, id 1 answers.
    void send_heartbeat(std::uint32_t id);
    void restart_timer();
    void arm_timer();
    void on_timer(const error_code& ec);
    void after_connect(const error_code& ec);
    void post_self();
    void set_error(std::uint32_t bit);
    int unregister_failed();
    void set_no_delay();
    bool closing() const { return stopped_.load() || close_posted_.load(); }

    // Send queue and the writer's state.
    std::mutex send_lock_;
    std::deque<npackage*> send_queue_;
    npackage* writing_ = nullptr;
    std::uint8_t* batch_ = nullptr;
    std::uint32_t batch_used_ = 0;
    std::uint8_t out_header_[8] = {};
    std::atomic<std::uint64_t> write_count_{0};

    // Declared before the socket, timer and strand so the I/O service they
    // were made on goes last.
    ref_ptr<service_wrap> service_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    tcp::socket socket_;
    ihandle* handler_;
    iclient_manager* manager_;  // guarded by nevent_lock_
    ifactory* factory_;

    // Reader state (I/O thread).
    // Bytes read past the last frame taken: [ahead_at_, ahead_end_).
    std::uint8_t ahead_[client_read_ahead] = {};
    std::uint32_t ahead_at_ = 0;
    std::uint32_t ahead_end_ = 0;
    npackage_header* cur_header_ = nullptr;
    // The package whose body is being read, and the bytes it still lacks.
    npackage* cur_package_ = nullptr;
    std::uint32_t body_left_ = 0;
    std::atomic<arrival_observer*> observer_{nullptr};
    // Received bodies come from here and return here when released.
    ref_ptr<npackage_body_pool> bodies_;

    // Received queue, and the vector process() swaps it into.
    std::mutex recv_lock_;
    std::vector<npackage*> recv_queue_;
    std::vector<npackage*> delivering_;
    std::atomic<std::size_t> recv_bytes_{0};
    std::atomic<std::size_t> recv_cap_;
    std::atomic<bool> read_paused_{false};

    std::atomic<bool> stopped_{false};
    std::atomic<bool> connect_event_{false};
    std::atomic<bool> write_in_progress_{false};
    std::atomic<bool> read_in_progress_{false};
    std::atomic<bool> close_event_{false};
    std::atomic<bool> timeout_event_{false};
    std::atomic<bool> connect_outstanding_{false};
    std::atomic<std::uint32_t> error_bits_{0};
    std::atomic<std::uint32_t> state_{session_idle};

    // Idle timer (I/O thread, except the time-out value).
    std::atomic<std::uint32_t> time_out_{0};
    // At most one wait is armed. Reads only note the time; an expiry that
    // finds newer activity waits again for the rest of the period.
    boost::asio::steady_timer timer_;
    std::chrono::steady_clock::time_point last_activity_;
    std::atomic<int> timer_waits_{0};
    std::uint8_t idle_count_ = 0;

    std::string host_;
    std::string port_;

    std::mutex close_lock_;
    std::atomic<bool> close_posted_{false};
};

}  // namespace clib
