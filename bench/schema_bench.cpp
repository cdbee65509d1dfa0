// Message schema throughput: a described 20-field message (scalars of every
// kind, strings, an int array and a nested structure) routed by the schema
// manager to a receiver that decodes the body into a counting sink, in
// messages per second; and the encode side of the same message.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/snet/nbody.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/niprocess.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/stream/mem_stream.h"

using namespace clib;
using namespace clib::snet;

namespace {

class quiet_session : public session {
public:
    // Plain header and package factories; send returns 1 and goes nowhere, so routing never
    // touches a network.
    npackage_header* new_header() override { return new npackage_header(); }
    npackage* new_package() override { return new npackage(); }
    int send(npackage*) override { return 1; }
};

// Counts values without keeping them: what a receiver pays besides its own
// script work.
class counting_sink : public nvalue_sink {
public:
    void push_bool(bool) override { ++values; }
    // Integers add their value and strings their length to sum, so sum depends on what was
    // decoded; set_index and set_field are not counted as values.
    void push_integer(std::int64_t v) override { ++values, sum += v; }
    void push_number(double) override { ++values; }
    void push_string(const char*, std::size_t n) override { ++values, sum += static_cast<std::int64_t>(n); }
    void push_table() override { ++values; }
    void set_index(std::uint32_t) override {}
    void set_field(const char*, std::size_t) override {}
    std::int64_t values = 0;
    std::int64_t sum = 0;
};

class counting_receiver : public niprocess {
public:
    // Counts every routed message and decodes its body into the counting sink.
    bool on_message(session*, npackage* package, std::uint32_t, snet::nmodule*, nfunction* message) override {
        ++messages;
        decode_message(*message, package, sink);
        return true;
    }
    bool on_connect(session*) override { return true; }
    bool on_close(session*) override { return true; }
    bool on_error(session*, std::uint32_t) override { return true; }
    bool on_timeout(session*) override { return true; }
    std::int64_t messages = 0;
    counting_sink sink;
};

// Lies inside the module's section 4000..4999 set in describe.
const std::uint32_t message_id = 4100;

// Registers the description once: module [4000, 4999], message 4100 with 20
// fields, and the structure its last field uses.
nfunction* describe() {
    // The static lambda registers everything once per process. The structure is added to the
    // structure manager first, because the last field refers to it by the name bench_pos.
    static nfunction* message = [] {
        ref_ptr<nstruct> pos = ref_ptr<nstruct>::adopt(nstruct::create());
        pos->set_name("bench_pos");
        pos->add_param(nparam::make("x", ntype_short, 1));
        pos->add_param(nparam::make("y", ntype_short, 2));
        pos->add_param(nparam::make("label", ntype_string, 3));
        nstruct_manager::get_instance().add_struct(pos.get());

        nfunction* f = nfunction::create();
        f->set_name("state");
        f->set_message_id(message_id);
        // 18 scalar types; with list and at the message has the 20 fields the description
        // promises.
        const std::uint32_t types[] = {ntype_bool, ntype_char,   ntype_uchar,  ntype_short, ntype_ushort, ntype_int,
                                       ntype_uint, ntype_float,  ntype_double, ntype_int64, ntype_int,    ntype_uint,
                                       ntype_int,  ntype_string, ntype_string, ntype_int,   ntype_double, ntype_uint};
        int i = 0;
        // Named f0 to f17 in the order of types.
        for (std::uint32_t t : types) f->add_param(nparam::make(("f" + std::to_string(i++)).c_str(), t));
        // The int array field.
        f->add_param(nparam::make("list", ntype_int, 0, true));
        // The nested field, typed by the registered structure bench_pos.
        f->add_param(nparam::make("at", ntype_struct, 0, false, "bench_pos"));

        ref_ptr<snet::nmodule> m = ref_ptr<snet::nmodule>::adopt(snet::nmodule::create());
        m->set_name("bench");
        m->set_section(4000, 4999);
        // Ten other messages, ids 4000, 4010 up to 4090, are added ahead of 4100 in the same
        // module.
        for (std::int32_t id = 4000; id < 4100; id += 10) {  // other messages before it in the module
            ref_ptr<nfunction> other = ref_ptr<nfunction>::adopt(nfunction::create());
            other->set_name(("other" + std::to_string(id)).c_str());
            other->set_message_id(id);
            m->add_function(other.get());
        }
        m->add_function(f);
        nmodule_manager::get_instance().add_module(m.get());
        return f;
    }();
    return message;
}

// Values follow the field order: 18 scalars, then the 8-element list, then the 3-field table. As
// sink values that is 18 + (1 + 8) + (1 + 3) = 31, the count checked in BM_decode_and_route.
std::vector<nvalue> arguments() {
    std::vector<nvalue> args = {
        nvalue::of_bool(true),       nvalue::of_integer(-5),      nvalue::of_integer(200),
        nvalue::of_integer(-300),    nvalue::of_integer(60000),   nvalue::of_integer(123456),
        nvalue::of_integer(7),       nvalue::of_number(1.5),      nvalue::of_number(2.25),
        nvalue::of_integer(1 << 30), nvalue::of_integer(0),       nvalue::of_integer(99),
        nvalue::of_integer(-1),      nvalue::of_string("player"), nvalue::of_string("a longer text value"),
        nvalue::of_integer(42),      nvalue::of_number(-0.5),     nvalue::of_integer(4000000000LL)};
    std::vector<nvalue> list;
    for (int i = 0; i < 8; ++i) list.push_back(nvalue::of_integer(i * 1000));
    args.push_back(nvalue::of_list(list));
    args.push_back(nvalue::of_table(
        {{"x", nvalue::of_integer(10)}, {"y", nvalue::of_integer(-20)}, {"label", nvalue::of_string("home")}}));
    return args;
}

// One package of the message, as a session would hand it over.
npackage* make_message_package() {
    nfunction* f = describe();
    std::vector<nvalue> args = arguments();
    nvalue_tree_source source(args);
    npackage* p = new npackage();
    npackage_header* h = new npackage_header();
    // The message id on the header is what the manager routes by.
    h->set_message_id(message_id);
    p->set_header(h);
    h->del_ref();
    encode_message(*f, source, p);
    return p;
}

void BM_decode_and_route(benchmark::State& state) {
    npackage* package = make_message_package();
    counting_receiver* receiver = new counting_receiver();
    nmodule_manager& manager = nmodule_manager::get_instance();
    manager.set_process(receiver);
    quiet_session* s = new quiet_session();
    // The same encoded package is handed over each iteration, so only routing and decoding are
    // timed, never encoding.
    for (auto _ : state) manager.on_package(s, package);
    benchmark::DoNotOptimize(receiver->sink.sum);
    // Exactly one message per iteration must arrive, each yielding 31 sink values; otherwise the
    // result is marked as an error.
    if (receiver->messages != static_cast<std::int64_t>(state.iterations()) ||
        receiver->sink.values != 31 * receiver->messages)
        state.SkipWithError("messages were lost or decoded wrongly");
    state.SetItemsProcessed(receiver->messages);
    // Reports the encoded body's size beside the rate.
    state.counters["body_bytes"] = package->get_body_size();
    // Detaches the receiver from the manager before its reference is dropped.
    manager.set_process(nullptr);
    receiver->del_ref();
    s->del_ref();
    package->del_ref();
}
BENCHMARK(BM_decode_and_route);

void BM_encode(benchmark::State& state) {
    nfunction* f = describe();
    std::vector<nvalue> args = arguments();
    for (auto _ : state) {
        // A new source and package each iteration, so every encode starts at the first argument
        // and writes into an empty body.
        nvalue_tree_source source(args);
        npackage* p = new npackage();
        encode_message(*f, source, p);
        benchmark::DoNotOptimize(p->get_body_size());
        p->del_ref();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_encode);

}  // namespace

BENCHMARK_MAIN();
