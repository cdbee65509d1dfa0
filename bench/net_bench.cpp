// Client sessions against a bare Boost.Asio client, on the same loopback peer
// in the same run: the round trip of a 64-byte package, and one-way
// throughput of 1 KiB packages. The peer is a plain thread-per-connection
// server: "echo" sends every package back, "sink" swallows packages and
// answers only the end marker (id 999).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "clib/net/client.h"
#include "clib/net/ihandle.h"
#include "clib/net/net_manager.h"
#include "clib/net/npackage.h"

namespace {

using boost::asio::ip::tcp;

// The sink peer answers only this id, with the marker's 8-byte header, so a throughput iteration
// ends when that short reply arrives.
constexpr std::uint32_t end_marker = 999;

// Loops because write may take fewer bytes than asked; an error or a zero-byte write returns
// false, and serve then ends that connection.
bool write_all(int fd, const void* p, size_t n) {
    auto* b = static_cast<const char*>(p);
    while (n) {
        ssize_t r = ::write(fd, b, n);
        if (r <= 0) return false;
        b += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Loopback peer on 127.0.0.1; each connection gets its own thread.
class peer {
public:
    // sin_port stays zero from the value-initialised address, so bind takes any free port, and
    // getsockname reads the chosen one back into port_; the accept thread starts only once the
    // socket listens.
    explicit peer(bool echo) : echo_(echo) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = std::to_string(ntohs(a.sin_port));
        accept_thread_ = std::thread([this] { accept_loop(); });
    }
    // The order matters: shutting the listening socket makes the blocked accept fail, so
    // accept_loop returns; it is joined before m_ is taken, so no connection is added afterwards;
    // shutting each connection makes its blocked read return, so serve returns; descriptors are
    // closed only after the joins.
    ~peer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        accept_thread_.join();
        std::lock_guard<std::mutex> lock(m_);
        for (int c : conns_) ::shutdown(c, SHUT_RDWR);
        for (auto& t : threads_) t.join();
        for (int c : conns_) ::close(c);
    }
    const std::string& port() const { return port_; }

private:
    // A failed accept is how the destructor stops this loop; TCP_NODELAY keeps small replies from
    // being held back by Nagle's algorithm.
    void accept_loop() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The lock guards conns_ and threads_, which the destructor also walks.
            std::lock_guard<std::mutex> lock(m_);
            conns_.push_back(c);
            threads_.emplace_back([this, c] { serve(c); });
        }
    }
    // Reads in large chunks and answers every whole package in the buffer,
    // so the peer costs little next to the client being measured.
    void serve(int c) {
        // Each package is a 4-byte id and a 4-byte total length that counts the 8-byte header,
        // copied out with memcpy in host order.
        std::vector<char> buf(1 << 20);
        size_t have = 0;
        std::vector<char> out;
        for (;;) {
            ssize_t r = ::read(c, buf.data() + have, buf.size() - have);
            if (r <= 0) return;
            have += static_cast<size_t>(r);
            size_t pos = 0;
            out.clear();
            // Only whole packages are answered: with have 100 and a 72-byte package (8 + 64)
            // followed by 28 bytes of the next, pos stops at 72, and the memmove below moves those
            // 28 bytes to the front for the next read.
            while (have - pos >= 8) {
                std::uint32_t id, total;
                std::memcpy(&id, buf.data() + pos, 4);
                std::memcpy(&total, buf.data() + pos + 4, 4);
                // A length under 8 or over npackage_max_length closes the connection instead of
                // waiting for bytes that cannot frame.
                if (total < 8 || total > clib::npackage_max_length) return;
                if (have - pos < total) break;
                // The echo peer returns each package whole; the sink keeps just the marker's
                // header.
                if (echo_) out.insert(out.end(), buf.data() + pos, buf.data() + pos + total);
                else if (id == end_marker) out.insert(out.end(), buf.data() + pos, buf.data() + pos + 8);
                pos += total;
            }
            std::memmove(buf.data(), buf.data() + pos, have - pos);
            have -= pos;
            // One write answers everything parsed from this read.
            if (!out.empty() && !write_all(c, out.data(), out.size())) return;
        }
    }

    bool echo_;
    int fd_ = -1;
    std::string port_;
    std::atomic<bool> stop_{false};
    std::thread accept_thread_;
    std::mutex m_;
    std::vector<int> conns_;
    std::vector<std::thread> threads_;
};

// Counts every package the session delivers, and end markers apart; the benchmarks compare these
// counts with a target after each update(0).
struct counter : clib::ihandle {
    std::uint64_t packages = 0;
    std::uint64_t markers = 0;
    void on_connect(clib::session*) override {}
    void on_close(clib::session*) override {}
    void on_package(clib::session*, clib::npackage* p) override {
        ++packages;
        if (p->get_header()->get_message_id() == end_marker) ++markers;
    }
    void on_error(clib::session*, std::uint32_t) override {}
    void on_send_empty(clib::session*) override {}
    void on_timeout(clib::session*) override {}
};

// Builds a package with the session's own header and body, hands it to send, and drops the local
// references with del_ref; an empty body sends the bare 8-byte header, as the end marker does.
void send_body(clib::session* s, std::uint32_t id, const std::string& body) {
    clib::npackage* p = s->new_package();
    clib::npackage_header* h = s->new_header();
    h->set_message_id(id);
    p->set_header(h);
    h->del_ref();
    if (!body.empty()) p->write(body.data(), static_cast<std::uint32_t>(body.size()));
    s->send(p);
    p->del_ref();
}

// Frames by hand as the peer parses: id and total length as 4-byte little-endian values, then the
// body; a 64-byte body gives total 72.
std::string frame(std::uint32_t id, const std::string& body) {
    std::string out(8, '\0');
    clib::store_le(reinterpret_cast<std::uint8_t*>(&out[0]), id, 4);
    clib::store_le(reinterpret_cast<std::uint8_t*>(&out[4]), 8 + body.size(), 4);
    return out + body;
}

// A connected session on a fresh manager (one I/O service, one thread).
struct session_rig {
    // init(1, 1) gives the manager one I/O service and one thread.
    clib::net_manager* m = new clib::net_manager();
    counter handler;
    clib::client* c = nullptr;
    explicit session_rig(const std::string& port) {
        m->init(1, 1);
        m->start();
        c = m->create_client(&handler);
        c->connect("127.0.0.1", port.c_str());
    }
    // Pumps update for up to 1000 rounds of 1 ms until no session is left, so the close is handled
    // before shutdown.
    ~session_rig() {
        c->close();
        for (int i = 0; i < 1000 && m->session_count(); ++i) {
            m->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        c->del_ref();
        m->shutdown();
        m->del_ref();
    }
};

// One iteration is one 64-byte send and its echo: the wait ends when packages passes the count
// taken before the send.
void BM_session_round_trip_64(benchmark::State& state) {
    peer p(true);
    session_rig rig(p.port());
    const std::string body(64, 'x');
    for (auto _ : state) {
        std::uint64_t want = rig.handler.packages + 1;
        send_body(rig.c, 7, body);
        // The main thread's frame loop, run flat out.
        while (rig.handler.packages < want) rig.m->update(0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_session_round_trip_64)->UseRealTime();

// Bare Asio, blocking calls on the caller's thread: the floor.
void BM_asio_sync_round_trip_64(benchmark::State& state) {
    // Everything runs on the calling thread with blocking calls, so no handoff between threads is
    // measured.
    peer p(true);
    boost::asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), std::stoi(p.port())));
    s.set_option(tcp::no_delay(true));
    // Framed in the loop, as the session builds its package for every send.
    const std::string body(64, 'x');
    // Sized to exactly one echoed package (72 bytes), so each read returns the whole reply.
    std::string in(8 + body.size(), '\0');
    for (auto _ : state) {
        const std::string out = frame(7, body);
        boost::asio::write(s, boost::asio::buffer(out));
        boost::asio::read(s, boost::asio::buffer(&in[0], in.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_asio_sync_round_trip_64)->UseRealTime();

// Bare Asio with the session's shape: an I/O thread does the socket work
// and hands results to the calling thread through a locked counter.
struct asio_thread_client {
    // header and body are reused by every read; the work guard keeps io.run from returning before
    // the destructor resets it.
    boost::asio::io_context io;
    tcp::socket s{io};
    std::thread t;
    std::mutex m;
    std::uint64_t received = 0;
    std::uint8_t header[8];
    std::vector<char> body;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
    explicit asio_thread_client(const std::string& port) {
        s.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), std::stoi(port)));
        s.set_option(tcp::no_delay(true));
        read_header();
        t = std::thread([this] { io.run(); });
    }
    ~asio_thread_client() {
        // The close is posted so the socket is touched only on the I/O thread; it ends the pending
        // read, whose handler sees the error and does not read again.
        boost::asio::post(io, [this] {
            boost::system::error_code ec;
            s.close(ec);
        });
        guard.reset();
        t.join();
    }
    // Reads the 8-byte header, then total - 8 bytes of body; a header-only package counts at once,
    // and done arms the next read.
    void read_header() {
        boost::asio::async_read(s, boost::asio::buffer(header), [this](boost::system::error_code ec, size_t) {
            if (ec) return;
            std::uint32_t total;
            std::memcpy(&total, header + 4, 4);
            body.resize(total - 8);
            if (body.empty()) return done();
            boost::asio::async_read(s, boost::asio::buffer(body), [this](boost::system::error_code e, size_t) {
                if (!e) done();
            });
        });
    }
    void done() {
        {
            std::lock_guard<std::mutex> lock(m);
            ++received;
        }
        read_header();
    }
    // Takes the lock because received is written on the I/O thread.
    std::uint64_t count() {
        std::lock_guard<std::mutex> lock(m);
        return received;
    }
    // The completion handler holds the shared_ptr, so the string lives until async_write is done
    // with it.
    void send(std::shared_ptr<std::string> bytes) {
        boost::asio::post(io, [this, bytes] { boost::asio::async_write(s, boost::asio::buffer(*bytes), [bytes](boost::system::error_code, size_t) {}); });
    }
};

void BM_asio_thread_round_trip_64(benchmark::State& state) {
    peer p(true);
    asio_thread_client c(p.port());
    const std::string body(64, 'x');
    for (auto _ : state) {
        // Spins without sleeping, taking the lock on each check.
        std::uint64_t want = c.count() + 1;
        c.send(std::make_shared<std::string>(frame(7, body)));
        while (c.count() < want) {
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_asio_thread_round_trip_64)->UseRealTime();

// Packages sent per throughput iteration before the end marker.
constexpr int burst = 4096;

// Sends 4096 1 KiB packages and the marker, then runs update until the marker's reply arrives; the
// byte count is 4096 x 1032 = 4,227,072 per iteration, marker left out.
void BM_session_throughput_1k(benchmark::State& state) {
    peer p(false);
    session_rig rig(p.port());
    const std::string body(1024, 'y');
    for (auto _ : state) {
        std::uint64_t want = rig.handler.markers + 1;
        for (int i = 0; i < burst; ++i) send_body(rig.c, 8, body);
        send_body(rig.c, end_marker, std::string());
        while (rig.handler.markers < want) rig.m->update(0);
    }
    state.SetBytesProcessed(state.iterations() * burst * (8 + 1024));
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_session_throughput_1k)->UseRealTime();

// Bare Asio: one blocking write per package, as a plain client would.
void BM_asio_throughput_1k(benchmark::State& state) {
    // One blocking write per package, then the marker, and a blocking read of the sink's 8-byte
    // reply closes the iteration.
    peer p(false);
    boost::asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), std::stoi(p.port())));
    s.set_option(tcp::no_delay(true));
    // Every package framed in the loop, as the session builds each one.
    const std::string body(1024, 'y');
    std::uint8_t ack[8];
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            const std::string pkg = frame(8, body);
            boost::asio::write(s, boost::asio::buffer(pkg));
        }
        const std::string marker = frame(end_marker, std::string());
        boost::asio::write(s, boost::asio::buffer(marker));
        boost::asio::read(s, boost::asio::buffer(ack));
    }
    state.SetBytesProcessed(state.iterations() * burst * (8 + 1024));
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_asio_throughput_1k)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
