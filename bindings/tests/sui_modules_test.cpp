// The UI modules sabstract, sbase and smanager from Lua (cases in
// lua/sui_modules.lua) and the UI event bridge (lua/ui_bridge.lua), in the
// application's script engine over the headless UI scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "clib/file/paths.h"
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

namespace {

bool packed_click(const char* name, std::uint32_t& size) {
    if (std::string(name) != "sound/0.mp3") return false;
    size = 3;
    return true;
}

// A click sound found only in "res.dat" has no file to play.
TEST_F(SuiModulesTest, ClickSoundOnlyInTheDatabasePlaysNothing) {
    clib::set_resource_locator(packed_click);
    clib::clear_file_cache("sound/0.mp3", 0);
    auto* button = sui_test::test_widget::make(4, 4, {255, 255, 255}, sui::sui_type_button);
    get_ui_event_bridge().call_script_touch_end({}, button, "nothing");
    EXPECT_TRUE(audio_log.empty()) << audio_log.front();
    button->del_ref();
}

// Events raised from inside a handler work on the top of the same stack;
// every call leaves the stack at the height it found, failing ones too.
TEST_F(SuiModulesTest, NestedEventsLeaveTheStackAsTheyFoundIt) {
    lua_State* L = engine->get_state();
    const std::string code =
        "depth = 0\n"
        "function outer(ev)\n"
        "  depth = depth + 1\n"
        "  raise('onchange', 'inner', true)\n"
        "  raise('touch_move', 'missing.step', true)\n"
        "  raise('focus', 'broken', true)\n"
        "  return true\n"
        "end\n"
        "function inner(id, what) depth = depth + 10; return true end\n"
        "function broken() error('x') end\n";
    ASSERT_EQ(engine->run_buffer("t", code.data(), static_cast<int>(code.size())), 1);
    auto* w = sui_test::test_widget::make(4, 4);
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    const int top = lua_gettop(L);
    lua_pushcfunction(L, [](lua_State* S) {
        lua_getfield(S, LUA_GLOBALSINDEX, "keep");
        lua_pushvalue(S, 1);
        lua_call(S, 1, 0);
        return 0;
    });
    ASSERT_TRUE(push_sui_object(L, w));
    lua_call(L, 1, 0);
    EXPECT_TRUE(get_ui_event_bridge().call_script_touch_begin({{1, 2, 3, 4, 5, 0}}, w, "outer"));
    EXPECT_FALSE(get_ui_event_bridge().call_script_touch_begin({}, w, "broken"));
    EXPECT_EQ(lua_gettop(L), top);
    lua_getfield(L, LUA_GLOBALSINDEX, "depth");
    EXPECT_EQ(lua_tonumber(L, -1), 11);
    lua_settop(L, 0);
    w->del_ref();
}

}  // namespace
