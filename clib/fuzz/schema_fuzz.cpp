// libFuzzer target for the message schema's readers: arbitrary bytes parsed
// as a description file (both forms) and decoded as a message body by a
// description with arrays and a self-containing structure must fail cleanly,
// within the nesting cap, with no crash, leak or unbounded allocation.
#include <cstddef>
#include <cstdint>

#include "clib/snet/nbody.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/stream/mem_stream.h"
#include "fuzz_support.h"

using namespace clib;
using namespace clib::snet;

namespace {

using fuzz::check;

const nfunction& message() {
    static nfunction* f = [] {
        fuzz::add_self_containing_struct("fuzz_node");
        nfunction* m = nfunction::create();
        m->add_param(nparam::make("a", ntype_int, 0, false));
        m->add_param(nparam::make("l", ntype_double, 0, true));
        m->add_param(nparam::make("n", ntype_struct, 0, false, "fuzz_node"));
        m->add_param(nparam::make("t", ntype_string, 0, false));
        return m;
    }();
    return *f;
}

// Counts pushes and checks the stack discipline of the decoder.
class checking_sink : public nvalue_sink {
public:
    void push_bool(bool) override { ++depth; }
    void push_integer(std::int64_t) override { ++depth; }
    void push_number(double) override { ++depth; }
    void push_string(const char*, std::size_t) override { ++depth; }
    void push_table() override {
        ++depth;
        ++tables;
        if (depth > max_depth) max_depth = depth;
    }
    void set_index(std::uint32_t i) override {
        check(depth >= 2 && i >= 1);
        --depth;
    }
    void set_field(const char*, std::size_t) override {
        check(depth >= 2);
        --depth;
    }
    long depth = 0;
    long max_depth = 0;
    long tables = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (bool records : {true, false}) {
        des_tables tables;
        nmodule_manager::parse_des_data(data, size, records, tables);
        if (!tables.structs_ok) check(tables.modules.empty());
    }
    const nfunction& m = message();
    simem_stream body(data, static_cast<std::uint32_t>(size));
    checking_sink sink;
    decode_message(m, &body, sink);
    check(sink.depth == static_cast<long>(m.get_param_count()));
    check(sink.max_depth <= static_cast<long>(m.get_param_count() + nbody_max_depth) + 1);
    return 0;
}
