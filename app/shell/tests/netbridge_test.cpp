// The network message bridge and the message values in one process: the
// conversions of script values to message values and back (by table), the
// nesting cap, and the order of the application's per-frame steps with a
// real session to the demo game server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/message_values.h"
#include "app/netprocess.h"
#include "app/script_host.h"
#include "app_delegate.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/stream/mem_stream.h"
#include "roots_fixture.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

using clib::sio_data;
using clib::snet::nparam;

nparam field(std::uint32_t type, std::uint32_t array = 0, const char* type_name = "") {
    nparam p;
    p.name = "f";
    p.type = type;
    p.array = array;
    p.type_name = type_name;
    return p;
}

void put_descriptions(const test_support::roots_scope& roots) {
    roots.put_read("net/demo.des", test_support::read_file(test_support::source_dir() + "/demo/net/demo.des"));
}

class MessageValues : public test_support::roots_test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        put_descriptions(roots);
        ASSERT_EQ(clib::snet::nmodule_manager::get_instance().load_des("net/demo.des", true), 1);
    }
    void TearDown() override { lua_close(L); }

    // The value sent for the Lua expression.
    sio_data send(const std::string& expr, const nparam& p) {
        EXPECT_EQ(luaL_dostring(L, ("return " + expr).c_str()), 0) << expr;
        sio_data out;
        EXPECT_TRUE(lua_to_sio(L, -1, p, true, out)) << expr;
        lua_settop(L, 0);
        return out;
    }

    lua_State* L = nullptr;
};

// Integer fields take the number truncated and clamped to the signed 32-bit
// range (NaN 0, infinities clamp), then their own width's low bits; wider
// fields clamp to their range.
TEST_F(MessageValues, NumbersBecomeFieldValuesByOneRule) {
    struct {
        const char* expr;
        std::uint32_t type;
        std::int64_t expected;
    } cases[] = {
        {"-3", clib::snet::ntype_uchar, 253},        {"300", clib::snet::ntype_char, 44},
        {"-3.9", clib::snet::ntype_char, -3},        {"70000", clib::snet::ntype_short, 4464},
        {"70000", clib::snet::ntype_ushort, 4464},   {"'12'", clib::snet::ntype_ushort, 12},
        {"'x'", clib::snet::ntype_int, 0},           {"{}", clib::snet::ntype_int, 0},
        {"true", clib::snet::ntype_int, 0},          {"0/0", clib::snet::ntype_uchar, 0},
        {"1/0", clib::snet::ntype_uchar, 255},       {"-1/0", clib::snet::ntype_uchar, 0},
        {"1/0", clib::snet::ntype_char, -1},         {"1/0", clib::snet::ntype_ushort, 65535},
        {"5e9", clib::snet::ntype_int, 2147483647},  {"-5e9", clib::snet::ntype_int, -2147483647 - 1},
        {"0/0", clib::snet::ntype_int, 0},           {"-3", clib::snet::ntype_uint, 0},
        {"1/0", clib::snet::ntype_uint, 4294967295}, {"4294967295.5", clib::snet::ntype_uint, 4294967295},
        {"-1/0", clib::snet::ntype_int64, std::numeric_limits<std::int64_t>::min()},
        {"0/0", clib::snet::ntype_int64, 0},         {"2^53", clib::snet::ntype_int64, std::int64_t(1) << 53},
    };
    for (const auto& c : cases) {
        const sio_data v = send(c.expr, field(c.type));
        EXPECT_EQ(v.get_tag(), c.type) << c.expr;
        EXPECT_EQ(v.to_int64(), c.expected) << c.expr << " as 0x" << std::hex << c.type;
    }
    EXPECT_TRUE(std::isinf(send("1/0", field(clib::snet::ntype_float)).get_float()));
    EXPECT_EQ(send("1e300", field(clib::snet::ntype_float)).get_float(), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(send("0/0", field(clib::snet::ntype_double)).get_double()));
    EXPECT_EQ(send("5", field(clib::snet::ntype_string)).get_string(), "5");
    EXPECT_EQ(send("{}", field(clib::snet::ntype_string)).get_string(), "");
    EXPECT_EQ(send("'a\\0b'", field(clib::snet::ntype_string)).get_string_holder()->length(), 3u);
    EXPECT_FALSE(send("1", field(clib::snet::ntype_bool)).get_bool());
    EXPECT_EQ(send("1", field(0xB0)).get_tag(), clib::sio_tag_bool);
}

// Structure keys are told apart by type: number keys mixed with the names
// neither break the traversal nor are sent.
TEST_F(MessageValues, StructureKeysOfEveryTypeAndSelfReference) {
    const nparam item = field(clib::snet::ntype_struct, 0, "item");
    std::string expr = "(function() local t = {id = 5, name = 'x', count = 2, extra = 1}";
    expr += " for k = 1, 50 do t[k] = k; t[k + 0.5] = k end t[true] = 1 return t end)()";
    const sio_data v = send(expr, item);
    ASSERT_NE(v.get_map(), nullptr);
    clib::somem_stream out;
    ASSERT_EQ(clib::sio_data_write(v, &out), 1);
    clib::simem_stream in(out.get_data(), out.get_size());
    clib::sio_data_buf back;
    ASSERT_EQ(clib::sio_data_read(back, &in), 1);
    ASSERT_NE(back.get_map_reader(), nullptr);
    EXPECT_EQ(back.get_map_reader()->get_count(), 3u);

    // A node that is its own child nests without end: refused, not followed.
    ASSERT_EQ(luaL_dostring(L, "local n = {name = 'n'} n.child = n return n"), 0);
    sio_data out_value;
    EXPECT_FALSE(lua_to_sio(L, -1, field(clib::snet::ntype_struct, 0, "node"), true, out_value));
    EXPECT_EQ(lua_gettop(L), 1);
}

// A received body nested deeper than the cap arrives with an empty table in
// place of what lies deeper, and the stack is not exhausted.
TEST_F(MessageValues, DeepReceivedTreeIsCut) {
    // node {child = node {...}} 100 levels deep, built bottom up.
    sio_data value;
    for (int depth = 0; depth < 100; ++depth) {
        clib::ref_ptr<clib::sdata_map> m = clib::ref_ptr<clib::sdata_map>::adopt(clib::sdata_map::create());
        m->add(sio_data(1), sio_data("n"));
        if (depth > 0) m->add(sio_data(2), value);
        value = sio_data(m.get());
    }
    sio_to_lua(L, value, field(clib::snet::ntype_struct, 0, "node"));
    ASSERT_EQ(lua_gettop(L), 1);
    int depth = 0;
    while (lua_istable(L, -1)) {
        lua_getfield(L, -1, "child");
        lua_remove(L, -2);
        ++depth;
    }
    EXPECT_GT(depth, 16);
    EXPECT_LE(depth, 40);
    // u32 values at and above 2^31 arrive negative.
    lua_settop(L, 0);
    sio_to_lua(L, sio_data(4294967295u), field(clib::snet::ntype_uint));
    EXPECT_EQ(lua_tointeger(L, -1), -1);
}

// The application's frame: timers, then network events and messages, then
// the per-frame script functions. The script records each kind with the
// frame it came in; the session's messages come from the demo server.
TEST(ApplicationFrame, StepsRunInOrder) {
    test_support::roots_scope roots;
    put_descriptions(roots);
    test_support::spawned_server server("demo_server.py", {"--conns", "1", "--timeout", "20"});
    ASSERT_TRUE(server.started());
    const int port = server.port().empty() ? 0 : std::stoi(server.port());
    ASSERT_GT(port, 0);

    application& app = application::get_mutable_instance();
    app.set_module_openers(script_module_openers());
    app.init_script();
    app.create_network_objects();
    clib::script_engine* engine = get_app_script_engine();
    ASSERT_NE(engine, nullptr);
    const std::string script =
        "trace = {} frame = 0\n"
        "gnet.load_des('net/demo.des', true)\n"
        "function per_frame() frame = frame + 1; trace[#trace + 1] = 'F' end\n"
        "function on_tick() trace[#trace + 1] = 'T' end\n"
        "function on_connect(id, s) trace[#trace + 1] = 'C'; for k = 1, 20 do gnet.send(s, 1004, k) end end\n"
        "demo = {} pongs = 0\n"
        "function demo.pong(seq) pongs = pongs + 1; trace[#trace + 1] = 'N' end\n"
        "gscript.set_engine_name_script('tessavine_script')\n"
        "gscript.add_script(0, 'per_frame')\n"
        "gtime.create('on_tick', 0, -1)\n"
        "gnet.set_net_event('on_connect', '', '', '')\n"
        "session = gnet.async_connect('127.0.0.1', '" + std::to_string(port) + "')\n";
    ASSERT_EQ(engine->run_buffer("frame_order", script.data(), static_cast<int>(script.size())), 1);
    lua_State* L = engine->get_state();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        app.update(0.016f);
        lua_getglobal(L, "pongs");
        const bool all = lua_tointeger(L, -1) == 20;
        lua_pop(L, 1);
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(luaL_dostring(L, "gnet.send(session, 1006) return table.concat(trace)"), 0);
    const std::string trace = lua_tostring(L, -1);
    lua_pop(L, 1);
    // Every frame: its timer tick, then what the network delivered, then
    // the per-frame function.
    std::size_t frames = 0, messages = 0;
    std::string frame_part;
    for (char c : trace) {
        if (c != 'F') {
            frame_part += c;
            continue;
        }
        ++frames;
        const std::size_t first_net = frame_part.find_first_of("CN");
        if (first_net != std::string::npos) {
            EXPECT_EQ(frame_part.find('T', first_net), std::string::npos) << frame_part << " in " << trace;
        }
        messages += std::count(frame_part.begin(), frame_part.end(), 'N');
        frame_part.clear();
    }
    EXPECT_EQ(messages, 20u) << trace;
    EXPECT_GT(frames, 1u);
    clib::shutdown_runtime();
    app.shutdown();
    // The server ends by itself once the session has closed.
    server.wait_exit(25000);
}

}  // namespace
