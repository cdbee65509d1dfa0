// The data and file modules (guntil, gbuff, gfile) from Lua, each suite in a
// Lua state of its own over temporary read, write and temp roots, beside a
// sentinel folder outside the roots that no call may change. The cases are
// in lua/guntil.lua, lua/gbuff.lua and lua/gfile.lua.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/application.h"
#include "bindings/modules.h"
#include "bindings/sio_values.h"
#include "clib/base/tick.h"
#include "clib/file/config_file.h"
#include "clib/script/script_engine.h"
#include "clib/stream/mem_stream.h"
#include "lua_suite.h"
#include "module_host.h"

namespace {

std::int64_t fixed_tick = 0;
std::int64_t read_fixed_tick() { return fixed_tick; }

// set_tick(ms): the millisecond tick the modules read from now on.
int lua_set_tick(lua_State* L) {
    fixed_tick = static_cast<std::int64_t>(luaL_checknumber(L, 1));
    clib::set_tick_source(read_fixed_tick);
    return 0;
}

// running_app_refs(): the reference count of the running application.
int lua_running_app_refs(lua_State* L) {
    lua_pushnumber(L, application::get_mutable_instance().retainCount());
    return 1;
}

class DataModulesTest : public module_host_test {
protected:
    void SetUp() override {
        module_host_test::SetUp();
        engine.add_open_func(luaopen_guntil);
        engine.add_open_func(luaopen_gbuff);
        engine.add_open_func(luaopen_gfile);
        start_engine();
        lua_register(engine.get_state(), "set_tick", lua_set_tick);
        lua_register(engine.get_state(), "running_app_refs", lua_running_app_refs);
    }
    void TearDown() override {
        clib::set_tick_source(nullptr);
        clib::config_file::get_instance().clear();
        module_host_test::TearDown();
    }
};

TEST_F(DataModulesTest, Guntil) { run_lua_suite(engine, "guntil.lua"); }
TEST_F(DataModulesTest, Gbuff) { run_lua_suite(engine, "gbuff.lua"); }
TEST_F(DataModulesTest, Gfile) { run_lua_suite(engine, "gfile.lua"); }

// The openers leave the stack as they found it, opened again as well.
TEST(DataModuleOpeners, LeaveTheStackAsTheyFoundIt) {
    clib::script_engine engine;
    ASSERT_EQ(engine.start(), 1);
    lua_State* L = engine.get_state();
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    for (lua_CFunction opener :
         {luaopen_guntil, luaopen_sound, luaopen_gbuff, luaopen_gfile, luaopen_gbuff, luaopen_gfile}) {
        lua_pushcfunction(L, opener);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        EXPECT_TRUE(lua_istable(L, -1));
        lua_pop(L, 1);
        EXPECT_EQ(lua_gettop(L), top);
    }
}

// The encoder reads a nested table the same from a relative position as
// from its absolute one.
TEST(SioValues, RelativePositionsCountFromTheTop) {
    clib::script_engine engine;
    ASSERT_EQ(engine.start(), 1);
    lua_State* L = engine.get_state();
    ASSERT_EQ(luaL_dostring(L, "return {a = {1, 2}, b = 'x'}, true"), 0);
    clib::somem_stream absolute, relative;
    ASSERT_EQ(bindings::write_sio_values(L, 1, 2, absolute), bindings::sio_write_status::ok);
    ASSERT_EQ(bindings::write_sio_values(L, -2, -1, relative), bindings::sio_write_status::ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(relative.get_data()), relative.get_size()),
              std::string(reinterpret_cast<const char*>(absolute.get_data()), absolute.get_size()));
    EXPECT_EQ(lua_gettop(L), 2);
}

}  // namespace
