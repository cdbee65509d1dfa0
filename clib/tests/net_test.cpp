// Client sessions, the network manager and the server, against the scripted
// python peer (tools/peer/netpeer.py) on 127.0.0.1.
#include <gtest/gtest.h>

#include <fstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "clib/net/client.h"
#include "clib/net/ihandle.h"
#include "clib/net/net_manager.h"
#include "clib/net/npackage.h"
#include "clib/net/peer_warnings.h"
#include "clib/net/server.h"
#include "clib/net/service_pool.h"
#include "clib/runtime/shutdown.h"
#include "clib/sio/sio_data.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

using clib::client;
using clib::net_manager;
using clib::npackage;
using clib::session;
using Clock = std::chrono::steady_clock;

// Whole milliseconds elapsed since t on the steady clock, truncated toward zero.
long ms_since(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Builds the 8-byte frame header: the message id little-endian in bytes 0..3, then the total frame
// length, header included, in bytes 4..7. So header_bytes(3, 7) claims a length shorter than the
// header itself.
std::string header_bytes(std::uint32_t id, std::uint32_t total) {
    std::string out(8, '\0');
    clib::store_le(reinterpret_cast<std::uint8_t*>(&out[0]), id, 4);
    clib::store_le(reinterpret_cast<std::uint8_t*>(&out[4]), total, 4);
    return out;
}

// A whole frame whose total is the body plus 8, so frame(9, "end") is 11 bytes.
std::string frame(std::uint32_t id, const std::string& body = std::string()) {
    return header_bytes(id, static_cast<std::uint32_t>(8 + body.size())) + body;
}

// readdir also lists the . and .. entries and the directory's own descriptor while it is open, so
// only the difference of two counts means anything; 0 when the directory can't be opened.
int count_fds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The python peer (tools/peer/netpeer.py), stopped by its pid. A generous
// cap on its life comes first; a test's own --timeout comes later and wins.
class peer : public test_support::spawned_server {
public:
    explicit peer(const std::vector<std::string>& args) : spawned_server("netpeer.py", with_cap(args)) {}

private:
    static std::vector<std::string> with_cap(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--timeout", "60"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// Records every event as text, in order.
struct recorder : clib::ihandle {
    // Event names in arrival order; event_ms holds, at the same index, the milliseconds since
    // start when each was noted.
    std::vector<std::string> events;
    // Id and body of every delivered package, copied into strings so they can be compared after
    // the npackage is gone.
    std::vector<std::pair<std::uint32_t, std::string>> packages;
    std::vector<long> event_ms;
    Clock::time_point start = Clock::now();
    // Optional hook run after a package is recorded, on the thread that calls update, so it can
    // send replies from inside the delivery.
    std::function<void(session*, npackage*)> on_pkg;

    void note(const std::string& e) {
        events.push_back(e);
        event_ms.push_back(ms_since(start));
    }
    void on_connect(session*) override { note("connect"); }
    void on_close(session*) override { note("close"); }
    void on_package(session* s, npackage* p) override {
        std::uint32_t id = p->get_header()->get_message_id();
        packages.emplace_back(id, std::string(reinterpret_cast<const char*>(p->get_data()), p->get_body_size()));
        note("pkg:" + std::to_string(id));
        if (on_pkg) on_pkg(s, p);
    }
    // The tests expect 2 after a read failure (eof, reset or a refused frame) and 4 after a
    // refused connect.
    void on_error(session*, std::uint32_t bits) override { note("error:" + std::to_string(bits)); }
    void on_send_empty(session*) override { note("send_empty"); }
    void on_timeout(session*) override { note("timeout"); }
    bool has(const std::string& e) const {
        for (auto& x : events)
            if (x == e) return true;
        return false;
    }
};

// A started manager for one test.
struct env {
    // Created holding one reference, the test's; the destructor shuts the manager down before
    // dropping it.
    net_manager* m = new net_manager();
    explicit env(std::uint32_t services = 1, std::uint32_t threads = 1) {
        m->init(services, threads);
        m->start();
    }
    ~env() {
        m->shutdown();
        m->del_ref();
    }
    // Runs frames until pred holds (bounded).
    bool pump(const std::function<bool()>& pred, int ms = 15000) {
        // update delivers events on the calling thread, so recorder callbacks and pred run here
        // without locking. pred is checked after every update, and the loop returns false once ms
        // have passed.
        auto start = Clock::now();
        for (;;) {
            m->update(0);
            if (pred()) return true;
            if (ms_since(start) > ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Keeps delivering for ms with a predicate that never holds, letting late or stray events
    // surface.
    void frames(int ms) {
        pump([] { return false; }, ms);
    }
};

int send_package(session* s, std::uint32_t id, const std::string& body) {
    npackage* p = s->new_package();
    clib::npackage_header* h = s->new_header();
    h->set_message_id(id);
    p->set_header(h);
    h->del_ref();
    if (!body.empty()) p->write(body.data(), static_cast<std::uint32_t>(body.size()));
    // send's result is returned unchanged; the tests treat 1 as queued and 0 as refused.
    int r = s->send(p);
    p->del_ref();
    return r;
}

// A JSON object of string options for one connection of a planned peer.
std::string plan_entry(const std::vector<std::pair<std::string, std::string>>& kv) {
    std::string out = "{";
    for (auto& p : kv) {
        if (out.size() > 1) out += ", ";
        bool flag = p.second == "true";
        // All-digit values become JSON numbers and "true" becomes a boolean, except under the send
        // key, whose hex text could be all digits and must stay a string; e.g. serve=raw and
        // chunk=13 give {"serve": "raw", "chunk": 13}.
        bool number = !p.second.empty() && p.second.find_first_not_of("0123456789") == std::string::npos &&
                      p.first != "send";
        out += "\"" + p.first + "\": " + (flag || number ? p.second : "\"" + p.second + "\"");
    }
    return out + "}";
}

// A peer serving one scripted connection per entry, in order.
std::vector<std::string> plan_args(const test_support::temp_dir& dir, const std::vector<std::string>& entries) {
    // Joins the entries into a JSON array written to plan.json in dir. The peer serves its
    // connections in that order, so each test must connect in the order it built the plan.
    std::string json = "[";
    for (size_t i = 0; i < entries.size(); ++i) json += (i ? ", " : "") + entries[i];
    json += "]";
    dir.write("plan.json", json);
    return {"--plan", dir.file("plan.json")};
}

struct record_line {
    long ms;
    std::uint32_t id;
    std::string body;
};

// Each data line holds milliseconds, message id and the body in hex, separated by single spaces.
// An END line gives the total bytes received through end_bytes, and blank and ANSWERS lines are
// skipped.
std::vector<record_line> read_record(const std::string& path, long* end_bytes = nullptr) {
    std::vector<record_line> out;
    std::string text = test_support::read_file(path);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (line.compare(0, 4, "END ") == 0) {
            if (end_bytes) *end_bytes = std::stol(line.substr(4));
            continue;
        }
        if (line.empty() || line.compare(0, 7, "ANSWERS") == 0) continue;
        // a and b are the first two spaces; the id lies between them and the hex body follows b.
        size_t a = line.find(' '), b = line.find(' ', a + 1);
        record_line r;
        r.ms = std::stol(line.substr(0, a));
        r.id = static_cast<std::uint32_t>(std::stoul(line.substr(a + 1, b - a - 1)));
        r.body = test_support::from_hex(line.substr(b + 1));
        out.push_back(r);
    }
    return out;
}

// Whether the file ends with the text (only its tail is read).
bool file_ends_with(const std::string& path, const std::string& tail) {
    // Opening at the end makes tellg the file size, so only the last tail.size() bytes are read; a
    // missing file, a shorter one or a failed read gives false.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(tail.size())) return false;
    in.seekg(size - static_cast<std::streamoff>(tail.size()));
    std::string got(tail.size(), '\0');
    in.read(&got[0], static_cast<std::streamsize>(got.size()));
    return in && got == tail;
}

// Byte i is (i*31 + seed) mod 256, so pattern(3, 1) is 1, 32, 63; different seeds make bodies
// differ from their first byte.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

// The warning lines among what the log received.
std::vector<std::string> warnings_in(const test_support::log_capture& log) {
    // Only lines starting with the warning prefix count; all other log output is ignored.
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (line.rfind("warning: ", 0) == 0) out.push_back(line);
    return out;
}

class NetTest : public ::testing::Test {
protected:
    // Records how many clients exist so TearDown can report any this test leaked, and clears the
    // shared peer_warnings so an earlier test's entries don't carry over.
    void SetUp() override {
        baseline_ = client::live_count();
        clib::peer_warnings::shared().clear();
    }
    void TearDown() override { EXPECT_EQ(client::live_count(), baseline_) << "clients leaked"; }
    std::size_t baseline_ = 0;
};

// ---------------------------------------------------------------- interop

TEST_F(NetTest, EchoIsByteExactBothWays) {
    test_support::temp_dir dir;
    std::string rec = dir.file("rec.txt");
    peer p({"--serve", "echo", "--record", rec});
    ASSERT_FALSE(p.port().empty());
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    // 1 means the connect was started; its completion arrives later as a connect event.
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    // Queued before the connect completes: written once it does, in order;
    // the small ones go out coalesced, the big one on its own.
    const std::vector<std::pair<std::uint32_t, std::string>> sent = {
        {7, ""}, {8, "\x01"}, {9, pattern(9000, 1)}, {10, pattern(300, 2)}, {0, "ab"}, {11, pattern(8188, 3)},
        {12, pattern(8189, 4)}, {13, std::string("\0\0\xff", 3)}};
    // Bodies of 8188 and 8189 bytes make frames of 8196 and 8197, one on each side of the
    // 8196-byte write limit described below.
    for (auto& s : sent) ASSERT_EQ(send_package(c, s.first, s.second), 1);
    ASSERT_TRUE(e.pump([&] { return r.packages.size() == sent.size(); }));
    // The order and bytes are kept exactly: the empty-bodied id 7 and id 0 carrying a body are
    // delivered like any other package.
    EXPECT_EQ(r.packages, sent);
    EXPECT_EQ(r.events.front(), "connect");
    c->close();
    // Waiting for session_count 0 as well as the close event means the manager has let the session
    // go before the test drops its reference.
    ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
    c->del_ref();
    // The record is read only after the peer has exited, so it is no longer being written.
    ASSERT_TRUE(p.wait_exit(15000));
    auto lines = read_record(rec);
    ASSERT_EQ(lines.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(lines[i].id, sent[i].first);
        EXPECT_EQ(lines[i].body, sent[i].second);
    }
}

// Packages waiting together go out in writes of at most 8196 bytes; a
// package too big for the batch goes out on its own.
TEST_F(NetTest, WriterCoalescesQueuedPackages) {
    struct Case {
        const char* name;
        std::vector<std::size_t> bodies;
        std::uint64_t writes;
    };
    // Frames are the body plus 8: 76 * 109 = 8284 exceeds 8196, so two writes; 10, 9000, 10 give
    // frames of 18, 9008 and 18, three writes; 2 * 4098 = 8196 fits exactly.
    const Case cases[] = {
        {"one small package", {64}, 1},
        {"75 fit one batch", std::vector<std::size_t>(75, 101), 1},  // 75 * 109 = 8175
        {"76 need two", std::vector<std::size_t>(76, 101), 2},
        {"small, big, small", {10, 9000, 10}, 3},
        {"exactly 8196 in total", {4090, 4090}, 1},
    };
    test_support::temp_dir dir;
    // One echo entry per case, served in order, which matches the order of the loop's connects.
    std::vector<std::string> plan(std::size(cases), plan_entry({{"serve", "echo"}}));
    peer p(plan_args(dir, plan));
    env e;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        recorder r;
        client* c = e.m->create_client(&r);
        // Queued before the connection is up, so the writer sees them all.
        for (std::size_t i = 0; i < k.bodies.size(); ++i)
            ASSERT_EQ(send_package(c, 60 + static_cast<std::uint32_t>(i), pattern(k.bodies[i], i)), 1);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        ASSERT_TRUE(e.pump([&] { return r.packages.size() == k.bodies.size(); }));
        for (std::size_t i = 0; i < k.bodies.size(); ++i) EXPECT_EQ(r.packages[i].second, pattern(k.bodies[i], i));
        EXPECT_EQ(c->get_write_count(), k.writes);
        c->close();
        ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
        c->del_ref();
    }
}

TEST_F(NetTest, SioBodiesInteroperate) {
    // The peer sends these six values encoded as one package with id 100, and it answers our id
    // 101 with id 102 carrying text of what it decoded.
    peer p({"--serve", "sio", "--values", R"([-5, 70000, "hello", 1.5, [1, 2], {"k": "v"}])"});
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    ASSERT_TRUE(e.pump([&] { return !r.packages.empty(); }));
    ASSERT_EQ(r.packages[0].first, 100u);
    {
        const std::string& body = r.packages[0].second;
        clib::simem_stream in(body.data(), static_cast<std::uint32_t>(body.size()));
        std::vector<clib::sio_data> v(6);
        // Each read must succeed, and the next check requires that together they consume the whole
        // body.
        for (auto& x : v) ASSERT_EQ(clib::sio_data_read(x, &in), 1);
        EXPECT_EQ(in.get_remain_size(), 0u);
        EXPECT_EQ(v[0].to_int64(), -5);
        EXPECT_EQ(v[1].to_int64(), 70000);
        EXPECT_EQ(v[2].get_string(), "hello");
        EXPECT_DOUBLE_EQ(v[3].to_double(), 1.5);
        // The list and the map are checked only by the high four bits of their tags.
        EXPECT_EQ(v[4].get_tag() & 0xF0u, 0xD0u);
        EXPECT_EQ(v[5].get_tag() & 0xF0u, 0xC0u);
    }
    clib::smem_stream out;
    ASSERT_EQ(clib::sio_data_write(clib::sio_data(-3), &out), 1);
    ASSERT_EQ(clib::sio_data_write(clib::sio_data("text"), &out), 1);
    ASSERT_EQ(clib::sio_data_write(clib::sio_data(2.5), &out), 1);
    // An unsigned value above the signed 32-bit range, expected back unchanged as 4000000000.
    ASSERT_EQ(clib::sio_data_write(clib::sio_data(4000000000u), &out), 1);
    ASSERT_EQ(send_package(c, 101, std::string(reinterpret_cast<const char*>(out.get_data()), out.get_size())), 1);
    ASSERT_TRUE(e.pump([&] { return r.packages.size() == 2; }));
    EXPECT_EQ(r.packages[1].first, 102u);
    EXPECT_EQ(r.packages[1].second, R"([-3, "text", 2.5, 4000000000])");
    c->close();
    ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
    c->del_ref();
}

// Packages split over many small segments or packed into one arrive whole
// and in order.
TEST_F(NetTest, SplitAndPackedSegments) {
    std::string bytes;
    std::vector<std::pair<std::uint32_t, std::string>> expect;
    for (std::uint32_t i = 0; i < 30; ++i) {
        // Body sizes (i*37)%301 stay within 0..300; e.g. i = 9 gives 333 % 301 = 32.
        std::string body = pattern((i * 37) % 301, i);
        bytes += frame(200 + i, body);
        expect.emplace_back(200 + i, body);
    }
    // Each chunk value is one plan entry and one connection, used in the same order by both loops.
    const char* chunks[] = {"1", "13", "0"};
    test_support::temp_dir dir;
    std::vector<std::string> plan;
    for (const char* chunk : chunks)
        plan.push_back(plan_entry({{"serve", "raw"}, {"send", test_support::to_hex(bytes)}, {"chunk", chunk}}));
    peer p(plan_args(dir, plan));
    env e;
    for (const char* chunk : chunks) {
        SCOPED_TRACE(chunk);
        recorder r;
        client* c = e.m->create_client(&r);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        ASSERT_TRUE(e.pump([&] { return r.packages.size() == expect.size(); }));
        EXPECT_EQ(r.packages, expect);
        c->close();
        ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
        c->del_ref();
    }
}

// ---------------------------------------------------------------- framing rules

TEST_F(NetTest, TotalLengthBounds) {
    struct Case {
        std::uint32_t total;
        bool accepted;
    };
    // Totals below 8 can't hold the header and those above 819200 exceed the limit; both ends of
    // the accepted range 8..819200 are included.
    const Case cases[] = {{0, false}, {7, false}, {8, true}, {819200, true}, {819201, false}, {0xFFFFFFFFu, false}};
    test_support::temp_dir dir;
    std::vector<std::string> plan;
    for (const Case& k : cases) {
        std::string bytes = header_bytes(77, k.total);
        // An accepted frame carries total-8 body bytes; a refused one is followed by filler and
        // then the id 9 marker frame, which the client must not deliver because the session closes
        // first.
        if (k.accepted) bytes += pattern(k.total - 8, 5);
        else bytes += std::string(16, 'x');
        bytes += frame(9, "end");
        std::string name = "send" + std::to_string(plan.size()) + ".bin";
        dir.write(name, bytes);
        // The bytes go through a file named in the plan, one file per case.
        plan.push_back(plan_entry({{"serve", "raw"}, {"send_file", dir.file(name)}}));
    }
    peer p(plan_args(dir, plan));
    env e;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.total);
        recorder r;
        // The log is captured per case, so each refusal's warning is checked on its own.
        test_support::log_capture log;
        client* c = e.m->create_client(&r);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        // A refused frame is one warning naming the session, its peer and the id.
        const std::vector<std::string> warning = {
            "warning: session " + std::to_string(c->get_id()) + " (127.0.0.1:" + p.port() + "): a frame of length " +
            std::to_string(k.total) + " (message id 77) was refused, lengths run from 8 to 819200; the session is closed"};
        if (k.accepted) {
            ASSERT_TRUE(e.pump([&] { return r.packages.size() == 2; }));
            EXPECT_EQ(r.packages[0].first, 77u);
            EXPECT_EQ(r.packages[0].second, pattern(k.total - 8, 5));
            c->close();
            ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
            EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "pkg:77", "pkg:9", "close"}));
            EXPECT_EQ(warnings_in(log), std::vector<std::string>{});
        } else {
            ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
            // A refused frame gives the read-error bits and then the close, with no package
            // delivered.
            EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "error:2", "close"}));
            EXPECT_EQ(warnings_in(log), warning);
        }
        c->del_ref();
    }
}

TEST_F(NetTest, Heartbeats) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<std::uint32_t, std::string>> delivered;
        std::size_t answers;  // bodiless id 1 sent back
    };
    // A bodiless id 0 is answered with a bodiless id 1, and a bodiless id 1 is consumed; neither
    // reaches on_package. Any other id, or 0 and 1 with a body, is delivered. The storm puts 200
    // requests back to back, each needing its own answer.
    std::string storm;
    for (int i = 0; i < 200; ++i) storm += frame(0);
    const Case cases[] = {
        {"request", frame(0), {}, 1},
        {"answer", frame(1), {}, 0},
        {"other bodiless id", frame(42), {{42, ""}}, 0},
        {"id 0 with a body", frame(0, "ab"), {{0, "ab"}}, 0},
        {"id 1 with a body", frame(1, "c"), {{1, "c"}}, 0},
        {"storm", storm, {}, 200},
    };
    test_support::temp_dir dir;
    std::vector<std::string> plan;
    // Each case appends the id 9 marker and has the peer record what it received in its own file,
    // named by the entry's index.
    for (const Case& k : cases)
        plan.push_back(plan_entry({{"serve", "raw"},
                                   {"send", test_support::to_hex(k.bytes + frame(9, "end"))},
                                   {"record", dir.file("rec" + std::to_string(plan.size()) + ".txt")}}));
    peer p(plan_args(dir, plan));
    env e;
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // n walks the same indices that plan.size() had when each entry was built.
        std::string rec = dir.file("rec" + std::to_string(n++) + ".txt");
        recorder r;
        client* c = e.m->create_client(&r);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        ASSERT_TRUE(e.pump([&] { return !r.packages.empty() && r.packages.back().first == 9; }));
        // Drops the marker so only the case's own packages are compared.
        r.packages.pop_back();
        EXPECT_EQ(r.packages, k.delivered);
        // Answers are queued before the marker is delivered, so a package of
        // ours sent now reaches the peer after all of them.
        ASSERT_EQ(send_package(c, 77, "done"), 1);
        ASSERT_TRUE(e.pump([&] { return test_support::read_file(rec).find(" 77 ") != std::string::npos; }));
        c->close();
        ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
        c->del_ref();
        // The record is complete once the peer saw the close.
        ASSERT_TRUE(e.pump([&] { return test_support::read_file(rec).find("END") != std::string::npos; }));
        std::size_t answers = 0;
        // Everything except our id 77 package must be a bodiless id 1 answer.
        for (auto& l : read_record(rec)) {
            if (l.id == 77) continue;
            EXPECT_EQ(l.id, 1u);
            EXPECT_TRUE(l.body.empty());
            ++answers;
        }
        EXPECT_EQ(answers, k.answers);
    }
}

// ---------------------------------------------------------------- events

// A session that fails while its events are being delivered: the I/O thread
// sets the read error and closes between the delivery's reading of the error
// bits and its close check. The error still comes before the close.
TEST_F(NetTest, AnErrorRaisedDuringDeliveryStillPrecedesTheClose) {
    peer p({"--serve", "rst"});
    env e;
    struct stalling : recorder {
        client* self = nullptr;
        void on_connect(session* s) override {
            recorder::on_connect(s);
            // The peer resets once our bytes arrive: wait, inside the
            // delivery, until the I/O thread has failed and closed the session.
            send_package(self, 3, "x");
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (self->get_state() != clib::session_closed && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } r;
    client* c = e.m->create_client(&r);
    // Set before connecting, since on_connect sends through it.
    r.self = c;
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connect", "error:2", "close"}));
    c->del_ref();
}

TEST_F(NetTest, PackagesQueuedDuringDeliveryPrecedeTheReadErrorAndTheClose) {
    // The second package and a bad header arrive while the first package is
    // being delivered; the I/O thread queues the package, fails and closes
    // before the delivery ends.
    env e;
    int fds[2];
    // A connected pair of local sockets: fds[0] goes to the client, and fds[1] plays the peer.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    recorder r;
    client* c = e.m->create_client(&r);
    r.on_pkg = [&](session*, npackage* p) {
        if (p->get_header()->get_message_id() != 1) return;
        // header_bytes(3, 7) claims a total below the 8-byte header, so it is refused and the
        // session fails after package 2.
        const std::string rest = frame(2, "second") + header_bytes(3, 7);
        ASSERT_EQ(::send(fds[1], rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (c->get_state() != clib::session_closed && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    boost::asio::ip::tcp::socket socket(c->get_service()->get_io_context());
    socket.assign(boost::asio::ip::tcp::v4(), fds[0]);
    // adopt gives the session an already connected socket, so the expected events below start
    // without a connect.
    c->adopt(std::move(socket));
    const std::string first = frame(1, "first");
    ASSERT_EQ(::send(fds[1], first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"pkg:1", "pkg:2", "error:2", "close"}));
    ::close(fds[1]);
    c->del_ref();
}

std::string dead_port() {
    // A port that was just free: bound, read, closed.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::string port = std::to_string(a.local_endpoint().port());
    a.close();
    return port;
}

// A listener whose accept queue is full, so new connects stay pending.
struct stuck_listener {
    int listener = -1;
    std::vector<int> fill;
    std::string port;
    bool stuck = false;
    // Binds to an ephemeral loopback port with a backlog of 0, then opens non-blocking connects
    // until one is still pending after 200 ms, which marks the accept queue as full. stuck stays
    // false if setup fails or all eight connects complete.
    stuck_listener() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listener = socket(AF_INET, SOCK_STREAM, 0);
        socklen_t len = sizeof addr;
        if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 0) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port = std::to_string(ntohs(addr.sin_port));
        for (int i = 0; i < 8 && !stuck; ++i) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            fill.push_back(s);
            if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
            pollfd p{s, POLLOUT, 0};
            // errno is read only when connect did not return 0, so it still holds that call's
            // result.
            if (errno == EINPROGRESS && poll(&p, 1, 200) == 0) stuck = true;
        }
    }
    ~stuck_listener() {
        for (int s : fill) close(s);
        if (listener >= 0) close(listener);
    }
};

TEST_F(NetTest, EventSequences) {
    struct Case {
        const char* name;
        std::vector<std::string> peer_args;  // empty: no peer
        std::function<void(client*, env&, recorder&)> act;
        std::vector<std::string> events;
    };
    // Waits for the connect event before a case acts on the connection.
    auto wait_connect = [](client*, env& e, recorder& r) { ASSERT_TRUE(e.pump([&] { return r.has("connect"); })); };
    // A header claiming 108 bytes, 100 of them body, followed by only 10 body bytes before the
    // peer closes.
    const std::string drop = test_support::to_hex(header_bytes(5, 108) + std::string(10, 'b'));
    const Case cases[] = {
        {"refused", {}, nullptr, {"error:4"}},
        {"peer eof", {"--serve", "eof"}, nullptr, {"connect", "error:2", "close"}},
        {"peer reset",
         {"--serve", "rst"},
         [&](client* c, env& e, recorder& r) {
             wait_connect(c, e, r);
             send_package(c, 3, "x");
         },
         {"connect", "error:2", "close"}},
        {"drop mid-body", {"--serve", "raw", "--send", drop, "--close"}, nullptr, {"connect", "error:2", "close"}},
        {"local close twice",
         {"--serve", "echo"},
         [&](client* c, env& e, recorder& r) {
             wait_connect(c, e, r);
             c->close();
             c->close();
             e.frames(20);
             c->close();
         },
         {"connect", "close"}},
        {"close while connecting", {"stuck"}, [](client* c, env&, recorder&) { c->close(); }, {"close"}},
        {"time-out while connecting",
         {"stuck"},
         [](client* c, env& e, recorder& r) {
             ASSERT_TRUE(e.pump([&] { return r.has("timeout"); }));
             c->close();
         },
         {"timeout", "close"}},
    };
    stuck_listener stuck;
    ASSERT_TRUE(stuck.stuck);
    test_support::temp_dir dir;
    std::vector<std::string> plan;
    for (const Case& k : cases) {
        // Cases with no peer or with the stuck listener get no plan entry, so the plan follows the
        // order of the peer-backed cases alone.
        if (k.peer_args.empty() || k.peer_args[0] == "stuck") continue;
        std::vector<std::pair<std::string, std::string>> kv;
        // Turns command-line style arguments into plan keys: --serve raw --send X --close becomes
        // serve=raw, send=X and close=true.
        for (size_t i = 0; i < k.peer_args.size(); ++i) {
            std::string key = k.peer_args[i].substr(2);
            bool has_value = i + 1 < k.peer_args.size() && k.peer_args[i + 1].compare(0, 2, "--") != 0;
            kv.emplace_back(key, has_value ? k.peer_args[++i] : "true");
        }
        plan.push_back(plan_entry(kv));
    }
    peer p(plan_args(dir, plan));
    const std::string dead = dead_port();
    env e;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // No peer means the dead port, which refuses; "stuck" means the listener whose connects
        // never complete; anything else uses the planned peer.
        std::string port = k.peer_args.empty() ? dead : k.peer_args[0] == "stuck" ? stuck.port : p.port();
        recorder r;
        client* c = e.m->create_client(&r);
        c->set_time_out(100);
        ASSERT_EQ(c->async_connect("127.0.0.1", port.c_str()), 1);
        if (k.act) k.act(c, e, r);
        // Waits until at least the expected number of events has come and the manager holds no
        // session; if that never happens, the message shows the events, count and state.
        ASSERT_TRUE(e.pump([&] { return r.events.size() >= k.events.size() && e.m->session_count() == 0; }))
            << ::testing::PrintToString(r.events) << " sessions " << e.m->session_count() << " state "
            << c->get_state();
        e.frames(30);  // nothing more arrives
        EXPECT_EQ(r.events, k.events);
        EXPECT_EQ(e.m->session_count(), 0u);
        EXPECT_EQ(c->get_ref_count(), 1);  // only ours: the manager and the I/O let go
        c->del_ref();
    }
}

TEST_F(NetTest, SendRefusals) {
    peer p({"--serve", "echo"});
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    // Refused before any connection: a null package, a package without a header, and a frame one
    // byte over 819200.
    EXPECT_EQ(c->send(nullptr), 0);
    npackage* bare = c->new_package();
    bare->write("x", 1);
    EXPECT_EQ(c->send(bare), 0);  // no header
    bare->del_ref();
    EXPECT_EQ(send_package(c, 3, std::string(819193, 'a')), 0);  // 819201 in total
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    EXPECT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 0);  // connecting or connected
    EXPECT_EQ(send_package(c, 4, pattern(819192, 9)), 1);          // 819200 in total
    ASSERT_TRUE(e.pump([&] { return r.packages.size() == 1; }));
    EXPECT_EQ(r.packages[0].second, pattern(819192, 9));
    EXPECT_EQ(c->async_connect(nullptr, nullptr), 0);  // connected
    EXPECT_EQ(c->connect("127.0.0.1", p.port().c_str()), 0);
    c->close();
    EXPECT_EQ(send_package(c, 5, "late"), 0);  // closing
    ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
    EXPECT_EQ(send_package(c, 5, "late"), 0);  // closed
    EXPECT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 0);
    c->del_ref();
}

TEST_F(NetTest, ConnectsThatCannotStartLeaveTheManager) {
    env e;
    recorder r;
    struct Case {
        const char* host;
        const char* port;
    };
    const std::string dead = dead_port();
    // An empty host, an empty port and a name under the reserved .invalid domain: each connect
    // must fail at once and leave the manager with no session.
    const Case cases[] = {{"", "80"}, {"127.0.0.1", ""}, {"no-such-host.invalid", "80"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.host);
        client* c = e.m->create_client(&r);
        EXPECT_EQ(c->async_connect(k.host, k.port), 0);
        e.frames(5);
        EXPECT_EQ(e.m->session_count(), 0u);
        // Only the test's reference remains, so the failed connect left nothing holding the
        // client.
        EXPECT_EQ(c->get_ref_count(), 1);
        c->del_ref();
    }
    client* c = e.m->create_client(&r);
    EXPECT_EQ(c->connect("127.0.0.1", dead.c_str()), 0);  // refused, blocking
    e.frames(5);
    EXPECT_EQ(e.m->session_count(), 0u);
    c->del_ref();
    // None of the failed connects, blocking or not, delivered any event to the shared recorder.
    EXPECT_TRUE(r.events.empty());
}

TEST_F(NetTest, BlockingConnectDeliversNoConnectEvent) {
    peer p({"--serve", "echo"});
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    // A blocking connect returns 1 with the session already connected.
    ASSERT_EQ(c->connect("127.0.0.1", p.port().c_str()), 1);
    EXPECT_EQ(c->get_state(), clib::session_connected);
    ASSERT_EQ(send_package(c, 21, "ping"), 1);
    ASSERT_TRUE(e.pump([&] { return r.packages.size() == 1; }));
    EXPECT_EQ(r.packages[0], std::make_pair(21u, std::string("ping")));
    c->close();
    ASSERT_TRUE(e.pump([&] { return r.has("close") && e.m->session_count() == 0; }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"pkg:21", "close"}));
    c->del_ref();
}

// ---------------------------------------------------------------- idle timer

// Heartbeats go out after T, 2T and 3T of silence and the session times out
// after 4T; anything received starts the count again. A loaded machine delays
// every step, so only bounds that hold however late a thread runs are
// checked: an event delivered by a frame is seen no earlier than it happened,
// and a peer records a heartbeat no earlier than it was sent.
TEST_F(NetTest, IdleTimeoutTimeline) {
    test_support::temp_dir dir;
    // T is the idle period: heartbeats go out at T, 2T and 3T of silence, and the time-out comes
    // at 4T, which is 400 ms here.
    const long T = 100;
    {
        SCOPED_TRACE("silent peer");
        std::string rec = dir.file("silent.txt");
        peer p({"--serve", "silent", "--record", rec});
        env e;
        recorder r;
        client* c = e.m->create_client(&r);
        c->set_time_out(T);
        EXPECT_EQ(c->get_time_out(), static_cast<std::uint32_t>(T));
        // Taken before the connect is asked for, this is the earliest instant the idle count can
        // begin.
        const long asked = ms_since(r.start);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        ASSERT_TRUE(e.pump([&] { return r.has("timeout"); }));
        ASSERT_EQ(r.events, (std::vector<std::string>{"connect", "timeout"}));
        // The connect completed after it was asked for; the time-out came 4T
        // after that.
        EXPECT_GE(r.event_ms[1] - asked, 4 * T);
        c->close();
        ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
        c->del_ref();
        ASSERT_TRUE(p.wait_exit(15000));
        auto lines = read_record(rec);
        ASSERT_EQ(lines.size(), 3u);  // three heartbeats, then the time-out
        for (const record_line& l : lines) {
            EXPECT_EQ(l.id, 0u);
            EXPECT_TRUE(l.body.empty());
        }
    }
    {
        SCOPED_TRACE("a time-out set once connected");
        peer p({"--serve", "silent"});
        env e;
        recorder r;
        client* c = e.m->create_client(&r);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        ASSERT_TRUE(e.pump([&] { return r.has("connect"); }));
        // A time-out set after the connect must still arm the idle timer.
        c->set_time_out(T);
        ASSERT_TRUE(e.pump([&] { return r.has("timeout"); }));
        ASSERT_EQ(r.events, (std::vector<std::string>{"connect", "timeout"}));
        c->close();
        ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
        c->del_ref();
    }
    // The peer answers the first heartbeat with a package, after it recorded
    // that heartbeat: three more heartbeats follow, each a further T after
    // the package, before the time-out. Without the new start there would be
    // two. The package must arrive within 3T of the heartbeat; when a loaded
    // machine kept the peer from answering in time, the time-out came first
    // and the case runs again with a longer T.
    for (long t = T;; t *= 4) {
        SCOPED_TRACE("data restarts the count, T " + std::to_string(t));
        std::string rec = dir.file("nudge" + std::to_string(t) + ".txt");
        peer p({"--serve", "nudge", "--record", rec});
        env e;
        recorder r;
        client* c = e.m->create_client(&r);
        c->set_time_out(t);
        const long asked = ms_since(r.start);
        ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
        ASSERT_TRUE(e.pump([&] { return r.has("timeout"); }));
        c->close();
        ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
        c->del_ref();
        ASSERT_TRUE(p.wait_exit(15000));
        // A retry happens only when the time-out directly follows the connect, meaning the peer's
        // answer missed its window; t runs 100, 400, 1600, and 1600 is the last try.
        if (r.events.size() >= 2 && r.events[1] == "timeout" && t < 16 * T) continue;
        ASSERT_EQ(r.events, (std::vector<std::string>{"connect", "pkg:7", "timeout", "close"}));
        // T to the first heartbeat, 4T from the package to the time-out.
        EXPECT_GE(r.event_ms[2] - asked, 5 * t);
        auto lines = read_record(rec);
        // One heartbeat before the package and three after it.
        ASSERT_EQ(lines.size(), 4u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].id, 0u);
            EXPECT_TRUE(lines[i].body.empty());
            // The record keeps whole milliseconds: 1 ms for the rounding.
            if (i) {
                // Because the package came after the first heartbeat, heartbeat i must come at
                // least i*t after the first.
                EXPECT_GE(lines[i].ms - lines[0].ms, static_cast<long>(i) * t - 1) << i;
            }
        }
        break;
    }
}

// ---------------------------------------------------------------- flow control

TEST_F(NetTest, FirehoseKeepsUndeliveredBytesBounded) {
    const int count = 400;
    // 400 packages of 16384 bytes each, against a receive cap of 262144 bytes.
    const std::size_t size = 16384, cap = 256 * 1024;
    peer p({"--serve", "firehose", "--count", std::to_string(count), "--size", std::to_string(size)});
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    c->set_recv_cap(cap);
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    std::size_t peak = 0;
    auto start = Clock::now();
    while (r.packages.size() < static_cast<std::size_t>(count) && ms_since(start) < 20000) {
        // A slow main thread: the I/O thread must stop reading, not buffer.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        peak = std::max(peak, c->get_pending_recv_bytes());
        e.m->update(0);
    }
    ASSERT_EQ(r.packages.size(), static_cast<std::size_t>(count));
    // The bound allows one frame beyond the cap, its body plus the 8-byte header: 262144 + 16384 +
    // 8 = 278536.
    EXPECT_LE(peak, cap + size + 8);
    // Some bytes must have waited undelivered, or the cap was never exercised.
    EXPECT_GT(peak, 0u);
    std::string body = pattern(0, 0);
    for (int i = 0; i < count; ++i) {
        // The peer numbers its packages from 1000, and none may be lost or reordered.
        ASSERT_EQ(r.packages[i].first, 1000u + i);
        ASSERT_EQ(r.packages[i].second.size(), size);
    }
    c->close();
    ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
    c->del_ref();
}

// Received bodies are recycled between the I/O thread and the main thread:
// every echoed byte arrives intact through reused bodies of mixed sizes, and
// what the pool keeps idle stays within its bounds.
TEST_F(NetTest, ReceivedBodiesAreRecycledByteExact) {
    using clib::npackage_body_pool;
    peer p({"--serve", "echo"});
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    ASSERT_TRUE(e.pump([&] { return r.has("connect"); }));
    // Rounds of chunk-sized bodies with small ones, one under the pool's
    // minimum and a few large ones in between.
    std::vector<std::size_t> sizes;
    // Each round shifts every size by its index, so later rounds ask for bodies of nearby but
    // different sizes.
    for (int round = 0; round < 6; ++round)
        for (std::size_t s : {65600, 65536, 4096, 12, 4095, 70000, 65601, 300000})
            sizes.push_back(s + static_cast<std::size_t>(round));
    std::size_t next = 0;
    // A few packages in flight at a time, so bodies come back to be reused.
    while (r.packages.size() < sizes.size()) {
        // Keeps at most 4 packages sent but not yet echoed.
        while (next < sizes.size() && next < r.packages.size() + 4) {
            ASSERT_EQ(send_package(c, 300 + static_cast<std::uint32_t>(next), pattern(sizes[next], next)), 1);
            ++next;
        }
        const std::size_t have = r.packages.size();
        ASSERT_TRUE(e.pump([&] { return r.packages.size() > have; }));
        npackage_body_pool* pool = c->get_body_pool();
        // Checked after each arrival, the idle bodies must stay within the pool's count and byte
        // limits.
        ASSERT_LE(pool->idle_count(), npackage_body_pool::default_max_count);
        ASSERT_LE(pool->idle_bytes(), npackage_body_pool::default_max_bytes);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_EQ(r.packages[i].first, 300 + i);
        ASSERT_EQ(r.packages[i].second, pattern(sizes[i], i)) << "package " << i;
    }
    // More than half of the 48 receives, that is more than 24, must have reused a pooled body.
    EXPECT_GT(c->get_body_pool()->reused_count(), sizes.size() / 2);
    c->close();
    ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
    c->del_ref();
}

TEST_F(NetTest, SlowReaderGetsEverything) {
    test_support::temp_dir dir;
    std::string rec = dir.file("slow.txt");
    const int count = 1000;
    peer p({"--serve", "slow", "--delay", "300", "--record", rec});
    env e;
    recorder r;
    client* c = e.m->create_client(&r);
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    // All 1001 packages are queued before the test waits even for the connect event.
    for (int i = 0; i < count; ++i) ASSERT_EQ(send_package(c, 500 + i, pattern(4096, i)), 1);
    // Closing drops what is still queued: a last marker package tells when
    // the peer has read everything.
    ASSERT_EQ(send_package(c, 2000, "end"), 1);
    ASSERT_TRUE(e.pump([&] { return r.has("connect"); }));
    // Waits up to 60 s for the marker package's line to become the end of the record.
    ASSERT_TRUE(e.pump([&] { return file_ends_with(rec, " 2000 656e64\n"); }, 60000));
    c->close();
    ASSERT_TRUE(e.pump([&] { return r.has("close"); }));
    c->del_ref();
    ASSERT_TRUE(p.wait_exit(15000));
    long bytes = -1;
    auto lines = read_record(rec, &bytes);
    // 1000 frames of 8 + 4096 bytes plus the 11-byte marker frame: 4104000 + 11 = 4104011.
    EXPECT_EQ(bytes, static_cast<long>(count) * (8 + 4096) + 8 + 3);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(lines[i].id, 500u + i);
        ASSERT_EQ(lines[i].body, pattern(4096, i));
    }
}

// ---------------------------------------------------------------- load

TEST_F(NetTest, ManySessionsEchoInOrder) {
    const int sessions = 200, per = 20;
    const std::pair<std::uint32_t, std::uint32_t> pools[] = {{1, 1}, {3, 1}, {2, 2}};  // services, threads
    for (auto pool : pools) {
        SCOPED_TRACE(std::to_string(pool.first) + " services, " + std::to_string(pool.second) + " threads");
        // Taken outside the scope, so the peer, the manager and every socket are gone before the
        // counts are compared.
        int fds_before = count_fds();
        {
            peer p({"--serve", "echo", "--conns", std::to_string(sessions)});
            env e(pool.first, pool.second);
            std::vector<recorder> rs(sessions);
            std::vector<client*> cs;
            for (int i = 0; i < sessions; ++i) {
                client* c = e.m->create_client(&rs[i]);
                ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
                // Queued right after the async connect; each body names its session and its index.
                for (int k = 0; k < per; ++k) send_package(c, 1 + k, std::to_string(i) + "/" + std::to_string(k));
                cs.push_back(c);
            }
            ASSERT_TRUE(e.pump([&] {
                for (auto& r : rs)
                    if (r.packages.size() < static_cast<std::size_t>(per)) return false;
                return true;
            }, 20000));
            // All 200 sessions stay registered until they are closed.
            EXPECT_EQ(e.m->session_count(), static_cast<std::size_t>(sessions));
            for (int i = 0; i < sessions; ++i) {
                for (int k = 0; k < per; ++k) {
                    ASSERT_EQ(rs[i].packages[k].first, 1u + k);
                    ASSERT_EQ(rs[i].packages[k].second, std::to_string(i) + "/" + std::to_string(k));
                }
                cs[i]->close();
            }
            ASSERT_TRUE(e.pump([&] { return e.m->session_count() == 0; }, 20000));
            for (auto& r : rs) EXPECT_EQ(r.events.back(), "close");
            for (client* c : cs) c->del_ref();
            EXPECT_TRUE(p.wait_exit(15000));
        }
        // No descriptor may outlive the manager, its clients or the peer.
        EXPECT_EQ(count_fds(), fds_before);
    }
}

// ---------------------------------------------------------------- manager

TEST_F(NetTest, ManagerStartAndInit) {
    net_manager* m = new net_manager();
    recorder r;
    // Without init, start fails and no client can be made; init rejects zero services with an
    // exception and leaves no pool.
    EXPECT_EQ(m->start(), 0);  // before init
    EXPECT_EQ(m->create_client(&r), nullptr);
    EXPECT_THROW(m->init(0, 1), std::runtime_error);
    EXPECT_EQ(m->get_pool(), nullptr);
    ASSERT_EQ(m->init(3, 1), 1);
    EXPECT_EQ(m->start(), 1);
    EXPECT_EQ(m->start(), 0);
    clib::service_pool* pool = m->get_pool();
    // Round robin, advanced before use: services 2, 3, 1, 2, 3, 1.
    const int expect[] = {1, 2, 0, 1, 2, 0};
    std::vector<client*> cs;
    for (int want : expect) {
        client* c = m->create_client(&r);
        EXPECT_EQ(c->get_service(), pool->get_service(want));
        cs.push_back(c);
    }
    EXPECT_EQ(m->init(1, 1), 0);  // sessions are live
    EXPECT_EQ(m->get_pool(), pool);
    // Registering twice keeps one entry and one reference.
    m->add_session(cs[0]);
    m->update(0);
    EXPECT_EQ(m->session_count(), cs.size());
    // The test's reference plus a single one held by the manager.
    EXPECT_EQ(cs[0]->get_ref_count(), 2);
    EXPECT_EQ(m->post_event(nullptr), 0);
    // Removals are checked only after an update; then each client holds only the test's reference.
    for (client* c : cs) m->remove_session(c);
    m->update(0);
    EXPECT_EQ(m->session_count(), 0u);
    for (client* c : cs) {
        EXPECT_EQ(c->get_ref_count(), 1);
        c->del_ref();
    }
    // With no sessions left, init is accepted again and start succeeds once more.
    EXPECT_EQ(m->init(1, 2), 1);
    EXPECT_EQ(m->start(), 1);
    m->del_ref();
}

TEST_F(NetTest, RunnerSurvivesAnExceptionInACompletion) {
    test_support::log_capture log;
    env e;
    // Posts straight onto the first service's io_context. The throwing handler must not end the
    // runner: the second handler still runs, and the exception's text reaches the log.
    auto& io = e.m->get_pool()->get_service(0)->get_io_context();
    std::atomic<bool> ran{false};
    boost::asio::post(io, [] { throw std::runtime_error("boom"); });
    boost::asio::post(io, [&] { ran = true; });
    auto start = Clock::now();
    while (!ran && ms_since(start) < 3000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.contains("boom"));
}

TEST_F(NetTest, ShutdownWithLiveSessionsAndQueuedEvents) {
    peer p({"--serve", "echo", "--conns", "3"});
    recorder r;
    std::vector<client*> cs;
    {
        env e(2, 1);
        for (int i = 0; i < 3; ++i) {
            client* c = e.m->create_client(&r);
            c->set_time_out(50);
            ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
            cs.push_back(c);
        }
        // Three connect events in all, since the three clients share one recorder.
        ASSERT_TRUE(e.pump([&] { return r.events.size() == 3; }));
        for (client* c : cs)
            for (int k = 0; k < 50; ++k) send_package(c, 30, pattern(100, k));
        // Echoes arrive and queue events that no update will deliver.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Shutdown alone, with no update, must drop every session and every reference the manager
        // held.
        e.m->shutdown();
        EXPECT_EQ(e.m->session_count(), 0u);
        for (client* c : cs) EXPECT_EQ(c->get_ref_count(), 1);
        e.m->update(0);  // nothing left to deliver
    }
    // Only the three connects: the queued echoes and closes were discarded, not delivered.
    EXPECT_EQ(r.events.size(), 3u);
    for (client* c : cs) c->del_ref();
}

TEST_F(NetTest, RuntimeShutdownStopsTheNetwork) {
    peer p({"--serve", "echo"});
    net_manager* m = new net_manager();
    m->init(1, 1);
    m->start();
    recorder r;
    client* c = m->create_client(&r);
    ASSERT_EQ(c->async_connect("127.0.0.1", p.port().c_str()), 1);
    auto start = Clock::now();
    while (!r.has("connect") && ms_since(start) < 15000) {
        m->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r.has("connect"));
    send_package(c, 70, "bye");
    // The global runtime shutdown, not the manager's own, must stop this manager: it then reports
    // not started, holds no sessions or pool, and the client refuses further sends.
    clib::shutdown_runtime();
    EXPECT_FALSE(m->is_started());
    EXPECT_EQ(m->session_count(), 0u);
    EXPECT_EQ(m->get_pool(), nullptr);
    EXPECT_EQ(c->get_ref_count(), 1);
    EXPECT_EQ(send_package(c, 71, "late"), 0);
    c->del_ref();
    m->del_ref();
}

// ---------------------------------------------------------------- server

TEST_F(NetTest, ServerAcceptsAndEchoes) {
    env e(2, 1);
    recorder server_side;
    // The server side replies from inside its own delivery, to the same session, with the id plus
    // one and the same body.
    server_side.on_pkg = [](session* s, npackage* p) {
        send_package(s, p->get_header()->get_message_id() + 1,
                     std::string(reinterpret_cast<const char*>(p->get_data()), p->get_body_size()));
    };
    clib::server* srv =
        e.m->create_server({boost::asio::ip::make_address("127.0.0.1"), 0}, &server_side);
    ASSERT_NE(srv, nullptr);
    // Port 0 asks for an ephemeral port; get_port reports the one actually bound.
    ASSERT_NE(srv->get_port(), 0);
    std::string port = std::to_string(srv->get_port());
    recorder r;
    client* c = e.m->create_client(&r);
    ASSERT_EQ(c->async_connect("127.0.0.1", port.c_str()), 1);
    ASSERT_EQ(send_package(c, 40, "hello"), 1);
    // An empty body with id 50 is not a heartbeat, so it is echoed back as id 51.
    ASSERT_EQ(send_package(c, 50, ""), 1);
    ASSERT_TRUE(e.pump([&] { return r.packages.size() == 2; }));
    EXPECT_EQ(r.packages[0], std::make_pair(41u, std::string("hello")));
    EXPECT_EQ(r.packages[1], std::make_pair(51u, std::string()));
    EXPECT_EQ(server_side.events.front(), "connect");
    EXPECT_EQ(srv->session_count(), 1u);
    c->close();
    // Both sides must see the close, and the server must have dropped its session.
    ASSERT_TRUE(e.pump([&] { return r.has("close") && server_side.has("close") && srv->session_count() == 0; }));
    EXPECT_EQ(server_side.events.back(), "close");
    c->del_ref();
    e.m->remove_server(srv);
    // A few frames let the removal take effect before server_count is checked; the test's own
    // reference is dropped last.
    e.frames(5);
    EXPECT_EQ(e.m->server_count(), 0u);
    srv->del_ref();
}

}  // namespace
