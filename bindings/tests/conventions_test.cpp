// The binding conventions on real SWIG-generated test modules in a real Lua
// state: module and class tables, argument errors, conversions, overloads,
// handles and the reference rule (the cases are in lua/conventions.lua).
#include <gtest/gtest.h>

#include "bindings/lua_binding.h"
#include "clib/script/script_engine.h"
#include "lua_suite.h"
#include "probe.h"

// Openers of the generated test modules, added to each engine before start.
extern "C" int luaopen_probe(lua_State* L);
extern "C" int luaopen_probe_ext(lua_State* L);

namespace {

TEST(BindingConventions, LuaSuite) {
    {
        clib::script_engine engine;
        engine.add_open_func(luaopen_probe);
        engine.add_open_func(luaopen_probe_ext);
        // start and run_buffer both return 1 on success.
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
    // List and label are derived classes, and their metatables must share the widget's __gc, which
    // releases the reference.
    const std::string code =
        "local a, b = probe.create_list(), probe.create_label()\n"
        "assert(getmetatable(a).__gc == getmetatable(probe.create_widget()).__gc)\n"
        "assert(getmetatable(b).__gc == getmetatable(a).__gc)\n";
    ASSERT_EQ(engine.run_buffer("t", code.data(), static_cast<int>(code.size())), 1);
    // A full collection frees all three handles; alive at 0 shows that each one released its
    // widget.
    engine.collect_garbage(LUA_GCCOLLECT, 0);
    EXPECT_EQ(probe::widget::alive, 0);
}

TEST(BindingConventions, ClassTablesAreInTheRegistryTableSWIG) {
    clib::script_engine engine;
    engine.add_open_func(luaopen_probe);
    engine.add_open_func(luaopen_probe_ext);
    ASSERT_EQ(engine.start(), 1);
    const std::string code = "w, b = probe.create_widget(), probe_ext.create_button()";
    ASSERT_EQ(engine.run_buffer("t", code.data(), static_cast<int>(code.size())), 1);
    lua_State* L = engine.get_state();
    // The generated class tables live in the registry table "SWIG", keyed by class name.
    lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
    ASSERT_TRUE(lua_istable(L, -1));
    for (const char* name : {"w", "b"}) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        ASSERT_TRUE(lua_getmetatable(L, -1));
        // Stack is SWIG, object, metatable, ".type" name; the lookup at -4 replaces the name with
        // SWIG[name], which must be that same metatable.
        lua_getfield(L, -1, ".type");
        lua_gettable(L, -4);  // SWIG[class name]
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << name;
        // Pops the looked-up table, the metatable and the object, leaving SWIG for the next name.
        lua_pop(L, 3);
    }
    lua_pop(L, 1);
}

// A hand-written function checking its arguments with the shared helpers.
int native_probe(lua_State* L) {
    bindings::check_arg_count(L, "native_probe", 1, 2);
    // Per the script, "7.9" yields 7 and 1e100 clamps to 2147483647.
    const int n = bindings::to_integer<int>(bindings::check_number(L, "native_probe", 1, "int"));
    // A nil or absent second argument gives null, which is returned as "(null)".
    const char* text = bindings::check_text_or_nil(L, "native_probe", 2);
    lua_pushnumber(L, n);
    lua_pushstring(L, text ? text : "(null)");
    return 2;
}

TEST(BindingConventions, NativesRaiseTheSameMessages) {
    clib::script_engine engine;
    engine.add_open_func(luaopen_probe);
    ASSERT_EQ(engine.start(), 1);
    lua_register(engine.get_state(), "native_probe", native_probe);
    const std::string code = R"lua(
        local function err(...) local ok, e = pcall(native_probe, ...) assert(not ok) return e end
        local n, t = native_probe("7.9")
        assert(n == 7 and t == "(null)")
        n, t = native_probe(1e100, 5)
        assert(n == 2147483647 and t == "5")
        assert(err() == "Error in native_probe expected 1..2 args, got 0")
        assert(err(1, 2, 3) == "Error in native_probe expected 1..2 args, got 3")
        assert(err("x") == "Error in native_probe (arg 1), expected 'int' got 'string'")
        assert(err(probe.create_label()) == "Error in native_probe (arg 1), expected 'int' got 'probe::label *'")
        assert(err(1, {}) == "Error in native_probe (arg 2), expected 'char const *' got 'table'")
        assert(err(1, newproxy()) == "Error in native_probe (arg 2), expected 'char const *' got 'userdata (unknown type)'")
    )lua";
    // Captures the log lines during the run so that a failing assertion prints them.
    test_support::log_capture logs;
    EXPECT_EQ(engine.run_buffer("t", code.data(), static_cast<int>(code.size())), 1)
        << testing::PrintToString(logs.lines());
}

TEST(BindingConventions, OpenersLeaveTheStackAsTheyFoundIt) {
    clib::script_engine engine;
    ASSERT_EQ(engine.start(), 1);
    lua_State* L = engine.get_state();
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    // probe is opened a second time to check that reopening also leaves the stack balanced.
    for (lua_CFunction opener : {luaopen_probe, luaopen_probe_ext, luaopen_probe}) {
        lua_pushcfunction(L, opener);
        // Each opener must return its module table as its one result.
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        EXPECT_TRUE(lua_istable(L, -1));
        lua_pop(L, 1);
        // Only the "below" string remains, at the same top as before.
        EXPECT_EQ(lua_gettop(L), top);
    }
}

}  // namespace
