// The s_system module from Lua (cases in lua/s_system.lua): the device and
// locale tables in their three forms, getinfo, and reachability changes in
// the scripted mode: a status file that set_network(n) rewrites, polled by
// wait_for(fn, ms) until fn() is true.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/device_info.h"
#include "app/reachability_bridge.h"
#include "app/script_host.h"
#include "bindings/modules.h"
#include "clib/script/script_engine.h"
#include "lua_suite.h"
#include "lua_wait.h"
#include "roots_fixture.h"

extern "C" int luaopen_gnet(lua_State* L);

namespace {

std::string status_file;

int lua_set_network(lua_State* L) {
    const std::string temp = status_file + ".new";
    test_support::write_file(temp, std::to_string(static_cast<int>(luaL_checknumber(L, 1))));
    std::rename(temp.c_str(), status_file.c_str());
    return 0;
}

void reach_frame() { reachability_bridge::get_instance().poll(); }

// The device identifier (for the checks).
int lua_identifier(lua_State* L) {
    lua_pushstring(L, device_info::get_instance().identifier.c_str());
    return 1;
}

class SSystemTest : public test_support::roots_test {
protected:
    void SetUp() override {
        status_file = roots.base() + "network";
        reachability_bridge::get_instance().launch(
            platform::make_reachability_monitor("file:" + status_file, nullptr));
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->add_open_func(luaopen_gnet);
        engine->add_open_func(luaopen_s_system);
        ASSERT_EQ(engine->start(), 1);
        lua_State* L = engine->get_state();
        lua_register(L, "set_network", lua_set_network);
        lua_register(L, "wait_for", lua_wait_for<reach_frame>);
        lua_register(L, "identifier", lua_identifier);
    }
    void TearDown() override {
        reachability_bridge::get_instance().reset();
        clib::script_engine_manager::get_instance().release_all();
    }

    clib::script_engine* engine = nullptr;
};

TEST_F(SSystemTest, Suite) { run_lua_suite(*engine, "s_system.lua"); }

}  // namespace
