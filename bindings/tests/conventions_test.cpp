// The binding conventions on real SWIG-generated test modules in a real Lua
// state: module and class tables, argument errors, conversions, overloads,
// handles and the reference rule (the cases are in lua/conventions.lua).
#include <gtest/gtest.h>

#include "clib/script/script_engine.h"
#include "lua_suite.h"
#include "probe.h"

extern "C" int luaopen_probe(lua_State* L);
extern "C" int luaopen_probe_ext(lua_State* L);

namespace {

TEST(BindingConventions, LuaSuite) {
    {
        clib::script_engine engine;
        engine.add_open_func(luaopen_probe);
        engine.add_open_func(luaopen_probe_ext);
        ASSERT_EQ(engine.start(), 1);
        run_lua_suite(engine, "conventions.lua");
    }
    // Closing the state collected every handle: nothing is left alive.
    EXPECT_EQ(probe::widget::alive, 0);
    EXPECT_EQ(probe::size::alive, 0);
}

// With one module alone, its derived classes still get the base's hook.
TEST(BindingConventions, DerivedClassesOfOneModuleReleaseTheirReference) {
    clib::script_engine engine;
    engine.add_open_func(luaopen_probe);
    ASSERT_EQ(engine.start(), 1);
    const std::string code =
        "local a, b = probe.create_list(), probe.create_label()\n"
        "assert(getmetatable(a).__gc == getmetatable(probe.create_widget()).__gc)\n"
        "assert(getmetatable(b).__gc == getmetatable(a).__gc)\n";
    ASSERT_EQ(engine.run_buffer("t", code.data(), static_cast<int>(code.size())), 1);
    engine.collect_garbage(LUA_GCCOLLECT, 0);
    EXPECT_EQ(probe::widget::alive, 0);
}

TEST(BindingConventions, OpenersLeaveTheStackAsTheyFoundIt) {
    clib::script_engine engine;
    ASSERT_EQ(engine.start(), 1);
    lua_State* L = engine.get_state();
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    for (lua_CFunction opener : {luaopen_probe, luaopen_probe_ext, luaopen_probe}) {
        lua_pushcfunction(L, opener);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        EXPECT_TRUE(lua_istable(L, -1));
        lua_pop(L, 1);
        EXPECT_EQ(lua_gettop(L), top);
    }
}

}  // namespace
