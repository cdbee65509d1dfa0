// One message's road over real loopback TCP: a python peer
// (tools/peer/netpeer.py) sends a described message, the schema manager
// routes it to the receiver, which decodes it; the send path encodes a
// message that the peer decodes with the python codec and answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/net/npackage.h"
#include "clib/snet/nbody.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "schema_support.h"
#include "spawned_server.h"
#include "test_support.h"

using namespace clib;
using namespace clib::snet;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds on the steady clock since t; it bounds each pump loop, so a silent peer fails the
// test instead of hanging it.
long ms_since(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The python peer (tools/peer/netpeer.py) on 127.0.0.1, stopped by its pid;
// it exits by itself once its connection is done (bounded by --timeout).
class peer : public test_support::spawned_server {
public:
    // Starts the python peer as a child process with the given arguments; an empty port() means it
    // did not come up.
    explicit peer(const std::vector<std::string>& args) : spawned_server("netpeer.py", args, 1, 10000) {}
};

// Decodes every message it gets; keeps raw bodies too.
class decoding_receiver : public test_support::recording_receiver {
public:
    static decoding_receiver* create() { return new decoding_receiver(); }
    // Each routed message is decoded by the description the manager hands over; clean records
    // decode_message's result, values the decoded fields and bodies the raw body, then the base
    // class logs the call as usual.
    bool on_message(session* s, npackage* p, std::uint32_t id, snet::nmodule* module, nfunction* message) override {
        nvalue_tree_sink sink;
        clean.push_back(decode_message(*message, p, sink));
        values.push_back(sink.values());
        bodies.emplace_back(reinterpret_cast<const char*>(p->get_data()), p->get_body_size());
        return recording_receiver::on_message(s, p, id, module, message);
    }
    std::vector<int> clean;
    std::vector<std::vector<nvalue>> values;
    std::vector<std::string> bodies;
};

TEST(schema_net, a_described_message_travels_both_ways_over_loopback) {
    nmodule_manager& manager = nmodule_manager::get_instance();
    // Module "game" owns ids 100 to 102: hello and echo share six fields, reply has none, so the
    // peer's answer arrives only as raw bytes in bodies.
    manager.release_modules();
    ref_ptr<snet::nmodule> module = ref_ptr<snet::nmodule>::adopt(snet::nmodule::create());
    module->set_name("game");
    module->set_section(100, 102);
    const std::vector<nparam> fields = {nparam::make("a", ntype_int),    nparam::make("b", ntype_string),
                                        nparam::make("c", ntype_double), nparam::make("d", ntype_int, 0, true),
                                        nparam::make("e", ntype_bool),   nparam::make("f", ntype_uint)};
    for (auto [name, id] : {std::pair<const char*, int>{"hello", 100}, {"echo", 101}, {"reply", 102}}) {
        ref_ptr<nfunction> f = ref_ptr<nfunction>::adopt(nfunction::create());
        f->set_name(name);
        f->set_message_id(id);
        if (id != 102)
            for (const nparam& p : fields) f->add_param(p);
        module->add_function(f.get());
    }
    manager.add_module(module.get());
    ref_ptr<decoding_receiver> receiver = ref_ptr<decoding_receiver>::adopt(decoding_receiver::create());
    // The manager hands routed messages and connection events to this receiver.
    manager.set_process(receiver.get());

    // The peer serves sio and sends hello with these six values, one per field; 3000000000 is
    // beyond a signed 32-bit int and goes to the unsigned field f.
    peer server({"--serve", "sio", "--timeout", "20", "--values", "[7, \"hi\", 2.5, [1, 2, 3], true, 3000000000]"});
    ASSERT_FALSE(server.port().empty()) << "the peer did not start";

    net_manager* net = new net_manager();
    net->init(1, 1);
    net->start();
    client* c = net->create_client(&manager);
    ASSERT_NE(c, nullptr);
    // Drives the network by polling update until done() holds, sleeping 1 ms between rounds; after
    // 10 seconds it gives up and returns false.
    auto pump = [&](const std::function<bool()>& done) {
        const auto start = Clock::now();
        while (ms_since(start) < 10000) {
            net->update(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_EQ(c->async_connect("127.0.0.1", server.port().c_str()), 1);
    ASSERT_TRUE(pump([&] { return receiver->values.size() >= 1; }));
    // The first recorded call is the connection and the second the hello message, from the session
    // of client c.
    ASSERT_GE(receiver->calls.size(), 2u);
    EXPECT_EQ(receiver->calls[0].what, "connect");
    EXPECT_EQ(receiver->calls[1].message, "hello");
    EXPECT_EQ(receiver->calls[1].session, c);
    EXPECT_EQ(receiver->clean[0], 1);
    const std::vector<nvalue> expected = {nvalue::of_integer(7),
                                          nvalue::of_string("hi"),
                                          nvalue::of_number(2.5),
                                          nvalue::of_list({nvalue::of_integer(1), nvalue::of_integer(2),
                                                           nvalue::of_integer(3)}),
                                          nvalue::of_bool(true),
                                          nvalue::of_integer(3000000000LL)};
    ASSERT_EQ(receiver->values[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(receiver->values[0][i], expected[i]) << receiver->values[0][i].to_text();

    // The same values back through the send path; the peer decodes them
    // with the python codec and answers with their JSON text.
    nvalue_tree_source source(expected);
    // echo (101) carries the same six values back; the peer decodes them with the python codec and
    // answers with a reply whose body is their JSON text.
    ASSERT_EQ(send_message(c, 101, source), 1);
    ASSERT_TRUE(pump([&] { return receiver->bodies.size() >= 2; }));
    EXPECT_EQ(receiver->calls.back().message, "reply");
    EXPECT_EQ(receiver->bodies[1], "[7, \"hi\", 2.5, [1, 2, 3], true, 3000000000]");

    // Closes the client and waits for the close event before dropping the client and the network
    // manager, then clears both registries and the receiver so other tests start clean.
    c->close();
    ASSERT_TRUE(pump([&] { return receiver->calls.back().what == "close"; }));
    c->del_ref();
    net->shutdown();
    net->del_ref();
    manager.set_process(nullptr);
    manager.release_modules();
    nstruct_manager::get_instance().clear();
}

}  // namespace
