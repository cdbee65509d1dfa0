// Calls of script functions by stored dotted name (call_script_by_path) in
// the application's engine: a three-part name with one number argument, a
// missing name, and a direct protected call of the same function as the
// floor. Figures are calls per second (items_per_second).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "app/script_call.h"
#include "app/script_host.h"
#include "clib/script/script_engine.h"

namespace {

const char kSetup[] = R"(
    game = { ui = { on_event = function(x) hits = (hits or 0) + 1 return true end } }
)";

struct app_engine {
    app_engine() {
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->start();
        engine->run_buffer("setup", kSetup, sizeof kSetup - 1);
    }
    ~app_engine() { clib::script_engine_manager::get_instance().release_all(); }
    clib::script_engine* engine;
};

void BM_CallScriptByPath_ThreeParts(benchmark::State& state) {
    app_engine e;
    bool answer = true;
    for (auto _ : state) answer = call_script_by_path("game.ui.on_event", 1, 1.0) && answer;
    if (!answer) state.SkipWithError("call did not answer true");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallScriptByPath_ThreeParts);

void BM_CallScriptByPath_Missing(benchmark::State& state) {
    app_engine e;
    for (auto _ : state) benchmark::DoNotOptimize(call_script_by_path("game.ui.missing", 1, 1.0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallScriptByPath_Missing);

void BM_DirectPcall(benchmark::State& state) {
    app_engine e;
    lua_State* L = e.engine->get_state();
    lua_getfield(L, LUA_GLOBALSINDEX, "game");
    lua_getfield(L, -1, "ui");
    lua_getfield(L, -1, "on_event");
    const int fn = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, fn);
        lua_pushnumber(L, 1.0);
        lua_pcall(L, 1, 1, 0);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectPcall);

}  // namespace

BENCHMARK_MAIN();
