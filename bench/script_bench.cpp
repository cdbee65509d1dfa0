// Script host costs: a call by three-part dotted name against a direct
// protected call of the same function, the engines' pooled allocator
// against Lua's default allocator on an allocation-heavy script, and the
// hook that looks for a stop request on a loop of plain instructions.
#include <benchmark/benchmark.h>

#include <cstddef>

#include <lua.hpp>

#include "clib/script/script_engine.h"

namespace {

const char kSetup[] = R"(
    game = { ui = { on_event = function(x) hits = (hits or 0) + 1 return true end } }
    function on_frame(dt) hits = (hits or 0) + 1 end
)";

// Builds and drops tables and strings of many sizes; the collector runs as it
// would in a game frame.
const char kAllocHeavy[] = R"(
    return function()
        local keep = {}
        for i = 1, 2000 do
            local t = { i, i * 2, name = 'n' .. i, sub = { x = i } }
            if i % 3 == 0 then t.text = string.rep('y', i % 200) end
            keep[i % 64] = t
        end
        local parts = {}
        for i = 1, 200 do parts[#parts + 1] = tostring(i) end
        return #table.concat(parts, ',')
    end
)";

struct started_engine {
    started_engine() {
        engine.start();
        engine.run_buffer("setup", kSetup, sizeof kSetup - 1);
    }
    clib::script_engine engine;
};

void BM_CallPathDotted(benchmark::State& state) {
    started_engine e;
    bool returned_true = false;
    for (auto _ : state) {
        auto outcome = e.engine.call_path(
            "game.ui.on_event", 1,
            [](lua_State* L) {
                lua_pushnumber(L, 1);
                return 1;
            },
            &returned_true);
        benchmark::DoNotOptimize(outcome);
    }
    if (!returned_true) state.SkipWithError("call did not answer true");
}
BENCHMARK(BM_CallPathDotted);

void BM_DirectPcall(benchmark::State& state) {
    started_engine e;
    lua_State* L = e.engine.get_state();
    lua_getfield(L, LUA_GLOBALSINDEX, "game");
    lua_getfield(L, -1, "ui");
    lua_getfield(L, -1, "on_event");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    bool returned_true = false;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1);
        int status = lua_pcall(L, 1, 1, 0);
        returned_true = status == 0 && lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_settop(L, 0);
    }
    if (!returned_true) state.SkipWithError("call did not answer true");
}
BENCHMARK(BM_DirectPcall);

void BM_CallFuncPlainName(benchmark::State& state) {
    started_engine e;
    for (auto _ : state) {
        int status = e.engine.call_func<float>("on_frame", 0, 0.016f, false);
        e.engine.clear_call(true);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_CallFuncPlainName);

// Runs the allocation-heavy function once per iteration on a given state.
// Runs a chunk that returns a function, then times calls of that function.
void run_returned_function(benchmark::State& state, lua_State* L, const char* chunk, std::size_t size,
                           const char* name) {
    if (luaL_loadbuffer(L, chunk, size, name) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        state.SkipWithError("script did not load");
        return;
    }
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_settop(L, 0);
    }
}

void run_alloc_heavy(benchmark::State& state, lua_State* L) {
    run_returned_function(state, L, kAllocHeavy, sizeof kAllocHeavy - 1, "alloc");
}

void BM_LuaAllocPooled(benchmark::State& state) {
    clib::script_engine engine;
    engine.start();
    run_alloc_heavy(state, engine.get_state());
}
BENCHMARK(BM_LuaAllocPooled)->Unit(benchmark::kMicrosecond);

void BM_LuaAllocDefault(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    run_alloc_heavy(state, L);
    lua_close(L);
}
BENCHMARK(BM_LuaAllocDefault)->Unit(benchmark::kMicrosecond);

// A loop of plain instructions (about 8 million per run), with the stop
// hook every engine's state has (1) and with the hook taken off (0).
void BM_InstructionLoop(benchmark::State& state) {
    clib::script_engine engine;
    engine.start();
    lua_State* L = engine.get_state();
    if (state.range(0) == 0) lua_sethook(L, nullptr, 0, 0);
    const char loop[] =
        "return function() local x, t = 0, {} for i = 1, 1000000 do x = x + i; t[i % 8] = x end return x end";
    run_returned_function(state, L, loop, sizeof loop - 1, "loop");
}
BENCHMARK(BM_InstructionLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
