// libFuzzer target for received values turned into Lua values, on a real
// Lua 5.1 state. The first byte picks the road: even, the script buffers'
// reader (values pushed one by one, then written back and read again);
// odd, a received message read against a description with every field kind,
// arrays and a structure that contains itself. Either way the stack holds
// exactly what was pushed, nothing raises, and values written back read
// back to the same encoded size.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "app/message_values.h"
#include "bindings/sio_values.h"
#include "clib/snet/nfunction.h"
#include "clib/stream/mem_stream.h"
#include "fuzz_support.h"

using namespace clib;
using namespace clib::snet;

namespace {

using fuzz::check;

// Every field kind once, arrays of numbers and of structures, and a
// structure with a list of itself.
const nfunction& message() {
    static nfunction* f = [] {
        fuzz::add_self_containing_struct("fuzz_lua_node");
        nfunction* m = nfunction::create();
        const std::uint32_t kinds[] = {ntype_bool, ntype_char,   ntype_uchar, ntype_short, ntype_ushort, ntype_int,
                                       ntype_uint, ntype_float,  ntype_double, ntype_int64, ntype_string};
        const char* names[] = {"b", "c", "uc", "s", "us", "i", "u", "f", "d", "l", "t"};
        for (int i = 0; i < 11; ++i) m->add_param(nparam::make(names[i], kinds[i], 0, false));
        m->add_param(nparam::make("list", ntype_double, 0, true));
        m->add_param(nparam::make("node", ntype_struct, 0, false, "fuzz_lua_node"));
        m->add_param(nparam::make("nodes", ntype_struct, 0, true, "fuzz_lua_node"));
        return m;
    }();
    return *f;
}

lua_State* state() {
    static lua_State* L = luaL_newstate();
    return L;
}

// Writes the values on the stack above base and answers the encoded size.
std::uint32_t write_back(lua_State* L, int base, somem_stream& out) {
    if (lua_gettop(L) == base) return 0;
    check(bindings::write_sio_values(L, base + 1, lua_gettop(L), out) == bindings::sio_write_status::ok);
    return out.get_size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    lua_State* L = state();
    const int base = lua_gettop(L);
    simem_stream in(data + 1, static_cast<std::uint32_t>(size - 1));

    if ((data[0] & 1) == 0) {
        const int pushed = bindings::push_sio_values(L, in, data[0] >> 1);
        check(pushed >= 0 && pushed <= data[0] >> 1);
        check(lua_gettop(L) == base + pushed);
        somem_stream first;
        const std::uint32_t written = write_back(L, base, first);
        lua_settop(L, base);

        // What was written reads back to values that write the same size.
        simem_stream again(first.get_data(), first.get_size());
        check(bindings::push_sio_values(L, again, pushed) == pushed);
        check(again.get_remain_size() == 0);
        somem_stream second;
        check(write_back(L, base, second) == written);
    } else {
        const nfunction& m = message();
        const int pushed = push_message_values(L, m, &in);
        check(pushed == static_cast<int>(m.get_param_count()));
        check(lua_gettop(L) == base + pushed);
    }
    lua_settop(L, base);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
