#include "clib/script/script_stop.h"

#include <atomic>
#include <chrono>

namespace clib {

const char* const script_stop_message = "the client is stopping";

namespace {

// Instructions between two looks at the request. A look with no stop asked
// is one call and one load; with the count Lua keeps per instruction, the
// hook costs a few per cent at most on a loop of plain instructions
// (script_bench, InstructionLoop).
constexpr int look_interval = 1000;

// Set from signal handlers: a lock-free atomic is safe to store there.
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the stop request must be lock-free");
std::atomic<int> s_requested{0};

// When the grace of the current call began (the first look after the
// request, or after the call's start). Main thread only.
bool s_grace_started = false;
std::chrono::steady_clock::time_point s_grace_start;

void stop_hook(lua_State* L, lua_Debug*) {
    if (!s_requested.load(std::memory_order_relaxed)) {
        // A request taken back (tests): the usual pace again.
        if (lua_gethookcount(L) != look_interval) lua_sethook(L, stop_hook, LUA_MASKCOUNT, look_interval);
        return;
    }
    // A count of 1: this call is past its grace and raises at every
    // instruction, so an error caught inside the script is raised again
    // at the next instruction outside the catching pcall.
    if (lua_gethookcount(L) != 1) {
        const auto now = std::chrono::steady_clock::now();
        if (!s_grace_started) {
            s_grace_started = true;
            s_grace_start = now;
            return;
        }
        if (now - s_grace_start < std::chrono::milliseconds(stop_grace_ms)) return;
        lua_sethook(L, stop_hook, LUA_MASKCOUNT, 1);
    }
    // Where the script is (level 0: a hook has no level of its own), then
    // the text. Nothing here needs unwinding: the error leaves at once.
    luaL_where(L, 0);
    lua_pushstring(L, script_stop_message);
    lua_concat(L, 2);
    lua_error(L);
}

}  // namespace

void request_script_stop() noexcept { s_requested.store(1, std::memory_order_relaxed); }

bool script_stop_requested() noexcept { return s_requested.load(std::memory_order_relaxed) != 0; }

void clear_script_stop() noexcept {
    s_requested.store(0, std::memory_order_relaxed);
    s_grace_started = false;
}

void install_script_stop_hook(lua_State* L) { lua_sethook(L, stop_hook, LUA_MASKCOUNT, look_interval); }

void begin_script_call(lua_State* L) noexcept {
    if (!s_requested.load(std::memory_order_relaxed)) return;
    // Called from inside a running script (a native function calling back
    // into the scripts): that script's grace goes on, or a loop calling such
    // a function would start a new grace at every turn.
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar)) return;
    s_grace_started = false;
    if (lua_gethook(L) == stop_hook && lua_gethookcount(L) != look_interval)
        lua_sethook(L, stop_hook, LUA_MASKCOUNT, look_interval);
}

}  // namespace clib
