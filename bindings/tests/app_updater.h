#pragma once
// The resource updater as the application runs it, for tests that talk to
// the local update server: start_app_updater() installs the update bridge
// and makes the application's network objects; stop_app_updater() closes the
// update session, stops the runtime (network, tasks, script engines) and
// the application, and empties the UI download registry and its hook.
// lua_ui_waiting is the scripts' ui_waiting(file): whether the UI download
// registry still waits for that file.
#include <lua.hpp>

#include "app/application.h"
#include "app/update_bridge.h"
#include "clib/runtime/shutdown.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"
#include "sui/core/sdown.h"

inline void start_app_updater() {
    supdate::update_manager::instance().reset();
    install_update_bridge();
    supdate::update_manager::instance().init();
    application::get_mutable_instance().create_network_objects();
}

inline void stop_app_updater() {
    application& app = application::get_mutable_instance();
    app.shutdown_updater();
    clib::shutdown_runtime();
    app.shutdown();
    supdate::update_manager::instance().reset();
    supdate::set_reporter(nullptr);
    sui::sdown_manager::get_instance().release_all();
    sui::sdown_manager::get_instance().set_handler(nullptr);
}

inline int lua_ui_waiting(lua_State* L) {
    lua_pushboolean(L, sui::sdown_manager::get_instance().find(luaL_checkstring(L, 1)) != nullptr);
    return 1;
}
