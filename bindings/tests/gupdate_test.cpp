// The gupdate module from Lua (cases in lua/gupdate.lua) against the local
// update server over loopback, with the application's network manager, the
// update bridge and the application's frame. The script waits on its own
// conditions with wait_for(fn, ms), which runs frames until fn() is true.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "app_updater.h"
#include "app/script_host.h"
#include "app/sui_down.h"
#include "app/update_bridge.h"
#include "bindings/modules.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "lua_suite.h"
#include "lua_wait.h"
#include "roots_fixture.h"
#include "spawned_server.h"
#include "supdate/net_handler.h"
#include "supdate/update_manager.h"
#include "sui/core/sdown.h"

namespace {

std::unique_ptr<test_support::log_capture> logs_in_use;

// One frame of the application.
void app_frame() { application::get_mutable_instance().update(0.016f); }

// groups(): the updater's groups, {priority =, progress =, complete =,
// names = {...}} each, in the manager's order.
int lua_groups(lua_State* L) {
    lua_newtable(L);
    int i = 0;
    for (const supdate::update_group* g : supdate::update_manager::instance().get_groups()) {
        lua_newtable(L);
        lua_pushnumber(L, g->priority);
        lua_setfield(L, -2, "priority");
        lua_pushstring(L, g->progress_script.c_str());
        lua_setfield(L, -2, "progress");
        lua_pushstring(L, g->complete_script.c_str());
        lua_setfield(L, -2, "complete");
        lua_newtable(L);
        int k = 0;
        for (const supdate::update* u : g->files) {
            lua_pushstring(L, u->name.c_str());
            lua_rawseti(L, -2, ++k);
        }
        lua_setfield(L, -2, "names");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int lua_has_session(lua_State* L) {
    lua_pushboolean(L, supdate::net_handler::instance().has_session());
    return 1;
}

// capture_logs(): collects the log lines from now on (in place of the
// suite's own capture); logged(fragment): whether one holds the fragment.
int lua_capture_logs(lua_State*) {
    logs_in_use.reset();
    logs_in_use = std::make_unique<test_support::log_capture>();
    return 0;
}

int lua_logged(lua_State* L) {
    lua_pushboolean(L, logs_in_use && logs_in_use->contains(luaL_checkstring(L, 1)));
    return 1;
}

// set_ui_hook(on): the application's UI download hook installed or not.
int lua_set_ui_hook(lua_State* L) {
    sui::sdown_manager::get_instance().set_handler(lua_toboolean(L, 1) ? sui::sui_down::get_instance() : nullptr);
    return 0;
}

// ui_request(file): a screen asks for a UI library file (no placeholder).
int lua_ui_request(lua_State* L) {
    sui::sdown_manager::get_instance().request(luaL_checkstring(L, 1), "lib", "element", nullptr);
    return 0;
}

class GupdateTest : public test_support::roots_test {
protected:
    void SetUp() override {
        start_app_updater();
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->add_open_func(luaopen_gupdate);
        ASSERT_EQ(engine->start(), 1);
        lua_State* L = engine->get_state();
        lua_register(L, "wait_for", lua_wait_for<app_frame>);
        lua_register(L, "groups", lua_groups);
        lua_register(L, "has_session", lua_has_session);
        lua_register(L, "logged", lua_logged);
        lua_register(L, "capture_logs", lua_capture_logs);
        lua_register(L, "set_ui_hook", lua_set_ui_hook);
        lua_register(L, "ui_request", lua_ui_request);
        lua_register(L, "ui_waiting", lua_ui_waiting);
    }
    void TearDown() override {
        stop_app_updater();
        logs_in_use.reset();
    }

    application& app = application::get_mutable_instance();
    clib::script_engine* engine = nullptr;
};

TEST_F(GupdateTest, ScriptsDriveTheUpdaterAndReceiveEveryReport) {
    test_support::temp_dir releases;
    releases.write("1/a.txt", "first file");
    releases.write("2/b.txt", std::string(20000, 'b'));
    releases.write("named/extra.txt", "asked for by name");
    releases.write("named/ui/lib.sui", "a library");
    releases.write("named/ui/other.sui", "another library");
    test_support::spawned_server server("update_server.py", {"--root", releases.path(), "--timeout", "60",
                                                             "--chunk", "4096", "--error-reply", "busy|try later"});
    ASSERT_TRUE(server.started());
    ASSERT_FALSE(server.port().empty());
    const std::string setup = "server_port = '" + server.port() + "'";
    ASSERT_EQ(engine->run_buffer("setup", setup.data(), static_cast<int>(setup.size())), 1);
    run_lua_suite(*engine, "gupdate.lua");
}

}  // namespace
