#pragma once
// The script engine of the application: the one Lua state, registered with
// clib's script_engine_manager as "tessavine_script". Every bridge that calls
// into the scripts finds it here at the moment of the call.
#include <lua.hpp>

namespace clib {
class script_engine;
}

// Name under which the application registers its script engine.
constexpr const char* app_script_engine_name = "tessavine_script";

// The registered engine, or null when none is registered (nothing is made).
clib::script_engine* get_app_script_engine();
// The engine's Lua state, or null when there is no engine or it has not been
// started.
lua_State* get_app_script_state();
