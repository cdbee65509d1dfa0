// The UI modules sabstract, sbase and smanager from Lua (cases in
// lua/sui_modules.lua) and the UI event bridge (lua/ui_bridge.lua), in the
// application's script engine over the headless UI scene.
#include <gtest/gtest.h>

#include "sui_host.h"

namespace {

class SuiModulesTest : public sui_host_test {};

TEST_F(SuiModulesTest, ModulesLuaSuite) { run_lua_suite(*engine, "sui_modules.lua"); }

TEST_F(SuiModulesTest, BridgeLuaSuite) { run_lua_suite(*engine, "ui_bridge.lua"); }

// Every opener leaves the stack as it found it, and the glue answers 1.
TEST_F(SuiModulesTest, OpenSuiModulesLeavesTheStackAsItFoundIt) {
    lua_State* L = engine->get_state();
    lua_pushinteger(L, 7);
    const int top = lua_gettop(L);
    lua_pushcfunction(L, open_sui_modules);
    lua_call(L, 0, 1);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), top);
    lua_settop(L, 0);
}

// push_sui_object takes its reference only when it pushes a handle.
TEST_F(SuiModulesTest, PushTakesAReferenceOnlyWhenItPushes) {
    lua_State* L = engine->get_state();
    auto* w = sui_test::test_widget::make(4, 4);
    EXPECT_FALSE(push_sui_object(nullptr, w));
    EXPECT_FALSE(push_sui_object(L, nullptr));
    EXPECT_EQ(w->get_ref_count(), 1);
    {
        // A state where no UI module is open: nothing pushed, nothing taken.
        clib::script_engine bare;
        ASSERT_EQ(bare.start(), 1);
        EXPECT_FALSE(push_sui_object(bare.get_state(), w));
        EXPECT_EQ(lua_gettop(bare.get_state()), 0);
    }
    EXPECT_EQ(w->get_ref_count(), 1);
    ASSERT_TRUE(push_sui_object(L, w));
    EXPECT_EQ(w->get_ref_count(), 2);
    lua_settop(L, 0);
    engine->collect_garbage(LUA_GCCOLLECT, 0);
    EXPECT_EQ(w->get_ref_count(), 1);
    w->del_ref();
}

}  // namespace
