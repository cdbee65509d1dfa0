// libFuzzer target for the framing of the TCP sessions: arbitrary bytes
// arrive on a session through one end of a socket pair, then the peer stops
// sending. The session must deliver exactly the whole frames a plain reading
// of the bytes finds (heartbeats answered, not delivered), stop at the first
// frame whose length is out of bounds, then report a read error before its
// one close, with nothing after it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "clib/net/client.h"
#include "clib/net/ihandle.h"
#include "clib/net/npackage.h"
#include "clib/net/service_pool.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The frames a reader of the bytes delivers: (id, body) until the bytes end
// or a length is out of bounds. Heartbeats (id 0 or 1 without body) are not
// delivered.
std::vector<std::pair<std::uint32_t, std::string>> frames(const std::uint8_t* data, std::size_t size) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    std::size_t at = 0;
    while (size - at >= 8) {
        const std::uint32_t id = load32(data + at);
        const std::uint32_t total = load32(data + at + 4);
        if (total < 8 || total > clib::npackage_max_length || total - 8 > size - at - 8) break;
        if (!(total == 8 && (id == 0 || id == 1)))
            out.emplace_back(id, std::string(reinterpret_cast<const char*>(data + at + 8), total - 8));
        at += total;
    }
    return out;
}

struct recorder : clib::ihandle {
    std::vector<std::pair<std::uint32_t, std::string>> packages;
    std::uint32_t error_bits = 0;
    int closes = 0;
    bool after_close = false;
    void on_connect(clib::session*) override { after_close |= closes > 0; }
    void on_close(clib::session*) override {
        // The read error always comes first.
        check(error_bits & clib::net_error_read);
        ++closes;
    }
    void on_package(clib::session*, clib::npackage* p) override {
        after_close |= closes > 0;
        check(p->get_header() && p->get_header()->get_body_length() == p->get_body_size());
        packages.emplace_back(p->get_header()->get_message_id(),
                              std::string(reinterpret_cast<const char*>(p->get_data()), p->get_body_size()));
    }
    void on_error(clib::session*, std::uint32_t bits) override {
        after_close |= closes > 0;
        error_bits |= bits;
    }
    void on_send_empty(clib::session*) override {}
    void on_timeout(clib::session*) override { after_close |= closes > 0; }
};

clib::service_pool* pool() {
    static clib::service_pool* p = [] {
        auto* made = new clib::service_pool(1);
        made->start(1);
        return made;
    }();
    return p;
}

// Reads and drops what the session wrote to the peer (heartbeat answers).
void drain(int fd) {
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;

    clib::service_wrap* service = pool()->get_service(0);
    recorder rec;
    auto* c = new clib::client(service, nullptr, &rec, nullptr);
    boost::asio::ip::tcp::socket socket(service->get_io_context());
    boost::system::error_code ec;
    socket.assign(boost::asio::ip::tcp::v4(), fds[0], ec);
    check(!ec);
    c->adopt(std::move(socket));

    // The peer sends everything, then stops sending (its end stays open for
    // the answers).
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
        c->process();
        drain(fds[1]);
        if (n <= 0) {
            pollfd p{fds[1], POLLOUT, 0};
            ::poll(&p, 1, 1);
        }
    }
    ::shutdown(fds[1], SHUT_WR);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rec.closes == 0) {
        check(std::chrono::steady_clock::now() < deadline);  // a session that never ends
        c->process();
        drain(fds[1]);
        if (rec.closes == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    c->close();
    c->process();
    check(rec.closes == 1 && !rec.after_close);
    check(rec.packages == frames(data, size));
    c->del_ref();
    ::close(fds[1]);
    return 0;
}
