// The glue between widgets and scripts: opening the UI modules in a fresh
// Lua state (µs per state), and handing a widget to a script then letting
// the collector give its reference back (handles per second).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bindings/modules.h"
#include "sui/sbase.h"
#include "sui/widget_factory.h"

namespace {

void BM_OpenSuiModules(benchmark::State& state) {
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_pushcfunction(L, open_sui_modules);
        lua_call(L, 0, 1);
        lua_pop(L, 1);
        lua_close(L);
    }
}
BENCHMARK(BM_OpenSuiModules)->Unit(benchmark::kMicrosecond);

// A state with the UI modules and the standard libraries, opened once.
struct ui_state {
    ui_state() : L(luaL_newstate()) {
        luaL_openlibs(L);
        lua_pushcfunction(L, open_sui_modules);
        lua_call(L, 0, 1);
        lua_pop(L, 1);
    }
    ~ui_state() { lua_close(L); }
    lua_State* L;
};

// Pushes range(0) handles of one widget (code 12, a rectangle), then runs a
// full collection that gives every reference back.
void BM_PushSuiObjectAndCollect(benchmark::State& state) {
    ui_state s;
    sui::sbase* w = sui::create_widget(12);
    if (!w) {
        state.SkipWithError("no rectangle widget");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            push_sui_object(s.L, w);
            lua_pop(s.L, 1);
        }
        lua_gc(s.L, LUA_GCCOLLECT, 0);
    }
    if (w->get_ref_count() != 1) state.SkipWithError("references were not all given back");
    w->del_ref();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PushSuiObjectAndCollect)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
