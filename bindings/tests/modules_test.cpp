// The gtime and gscript modules from Lua (cases in lua/gtime.lua and
// lua/gscript.lua), in the application's engine "tessavine_script", with a
// fake clock and frames run from the script through frame(ms).
#include <gtest/gtest.h>

#include "app/script_host.h"
#include "app/script_timer.h"
#include "bindings/modules.h"
#include "clib/process/process.h"
#include "clib/process/timer.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_manager.h"
#include "frame_pump.h"
#include "lua_suite.h"
#include "roots_fixture.h"

namespace {

test_support::fake_clock* clock_in_use = nullptr;

// frame(ms): one frame of the per-frame services the modules rely on.
int lua_frame(lua_State* L) {
    const auto ms = static_cast<std::uint32_t>(luaL_checknumber(L, 1));
    clock_in_use->advance(ms);
    clib::process_manager::get_instance().update(ms);
    clib::script_manager::get_instance().update(ms / 1000.0f);
    return 0;
}

class GameModulesTest : public test_support::roots_test {
protected:
    void SetUp() override {
        clock_in_use = &clock;
        clib::timer_manager_ex::get_instance();
        clib::process_manager::get_instance().update(0);
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->add_open_func(luaopen_gtime);
        engine->add_open_func(luaopen_gscript);
        ASSERT_EQ(engine->start(), 1);
        lua_register(engine->get_state(), "frame", lua_frame);
    }
    void TearDown() override {
        script_timer_manager::get_instance().release_all();
        clib::timer_manager_ex::get_instance().release_all();
        clib::script_manager::get_instance().clear();
        clib::script_engine_manager::get_instance().release_all();
        clock_in_use = nullptr;
    }

    test_support::fake_clock clock{0};
    clib::script_engine* engine = nullptr;
};

TEST_F(GameModulesTest, Gtime) { run_lua_suite(*engine, "gtime.lua"); }

TEST_F(GameModulesTest, Gscript) {
    roots.put_read("scripts/hello.lua", "hello = 'world'");
    roots.put_read("scripts/broken.lua", "hello = ");
    run_lua_suite(*engine, "gscript.lua");
}

}  // namespace
