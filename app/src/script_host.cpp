/*
 * Looks up the app's script engine by name in the engine manager and gives its Lua state, or null
 * when no engine has that name.
 */
#include "app/script_host.h"

#include "clib/script/script_engine.h"

clib::script_engine* get_app_script_engine() {
    return clib::script_engine_manager::get_instance().get_engine(app_script_engine_name);
}

lua_State* get_app_script_state() {
    clib::script_engine* engine = get_app_script_engine();
    return engine ? engine->get_state() : nullptr;
}
