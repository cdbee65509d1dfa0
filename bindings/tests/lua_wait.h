#pragma once
// wait_for(fn, ms) for the Lua suites: runs the test's frame between calls
// of fn until fn() answers true or ms of real time (default 10000) have
// passed; answers fn's last answer. Register it as
//   lua_register(L, "wait_for", lua_wait_for<my_frame>);
#include <lua.hpp>

#include <chrono>
#include <thread>

template <void (*Frame)()>
int lua_wait_for(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const auto limit = std::chrono::milliseconds(static_cast<long>(luaL_optnumber(L, 2, 10000)));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        const bool done = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (done || std::chrono::steady_clock::now() >= deadline) {
            lua_pushboolean(L, done);
            return 1;
        }
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
