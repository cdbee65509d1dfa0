// smanager.down_lib from Lua when the library file is not on the device: the
// application's download hook asks the resource updater for it, the local
// update server sends it, and the read and progress functions hear of it
// (cases in lua/down_lib.lua).
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "app/application.h"
#include "app/sui_down.h"
#include "app_updater.h"
#include "lua_wait.h"
#include "spawned_server.h"
#include "sui/core/sdown.h"
#include "sui_host.h"

namespace {

class SuiDownLibTest : public sui_host_test {
protected:
    void SetUp() override {
        sui_host_test::SetUp();
        current_ = this;
        start_app_updater();
        sui::sdown_manager::get_instance().set_handler(sui::sui_down::get_instance());
        lua_State* L = engine->get_state();
        lua_pushcfunction(L, luaopen_gupdate);
        lua_call(L, 0, LUA_MULTRET);
        lua_settop(L, 0);
        lua_register(L, "wait_for", lua_wait_for<down_frame>);
        lua_register(L, "ui_waiting", lua_ui_waiting);
    }
    void TearDown() override {
        stop_app_updater();
        current_ = nullptr;
        sui_host_test::TearDown();
    }

    // One frame of the application (network, updater, UI) and one of the
    // UI scene, with the UI clock moved on.
    static void down_frame() {
        application::get_mutable_instance().update(0.016f);
        current_->frame(16);
    }
    static inline SuiDownLibTest* current_ = nullptr;
};

TEST_F(SuiDownLibTest, DownLibFetchesAMissingLibrary) {
    test_support::temp_dir releases;
    releases.write("named/ui/down.sui", test_support::read_file(test_support::source_dir() + "/demo/ui/demo.sui"));
    test_support::spawned_server server("update_server.py",
                                        {"--root", releases.path(), "--timeout", "60", "--chunk", "512"});
    ASSERT_TRUE(server.started());
    ASSERT_FALSE(server.port().empty());
    const std::string setup = "server_port = '" + server.port() + "'";
    ASSERT_EQ(engine->run_buffer("setup", setup.data(), static_cast<int>(setup.size())), 1);
    run_lua_suite(*engine, "down_lib.lua");
}

}  // namespace
