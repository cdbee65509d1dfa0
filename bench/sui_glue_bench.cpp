// The glue between widgets and scripts: opening the UI modules in a fresh
// Lua state (µs per state), handing a widget to a script then letting the
// collector give its reference back (handles per second), and a touch begin
// with two touches through the application's UI event bridge to a script
// function (calls per second).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "app/script_host.h"
#include "app/ui_event_bridge.h"
#include "bindings/modules.h"
#include "clib/script/script_engine.h"
#include "sui/core/sbase.h"
#include "sui/core/widget_factory.h"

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

// A game's touch function: reads both touch entries and answers true.
const char kTouchHandler[] = R"(
    game = { ui = {} }
    function game.ui.on_begin(ev)
        local a, b = ev[1], ev[2]
        moved = a.cur_x - a.pre_x + b.cur_y - b.pre_y
        return ev.type == "begin" and ev.id ~= 0
    end
)";

// One touch begin of two touches on a widget (code 12, a rectangle) through
// the application's bridge: the event table with its two touch entries, the
// widget held during the call, the function found by its dotted name.
void BM_TouchBeginBridge_TwoTouches(benchmark::State& state) {
    clib::script_engine* engine =
        clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
    engine->add_open_func(open_sui_modules);
    engine->start();
    engine->run_buffer("handler", kTouchHandler, sizeof kTouchHandler - 1);
    sui::sbase* w = sui::create_widget(12);
    if (!w) {
        state.SkipWithError("no rectangle widget");
        clib::script_engine_manager::get_instance().release_all();
        return;
    }
    const sui::stouch_list touches = {{1, 120.0f, 80.0f, 118.0f, 79.0f, 0}, {2, 300.0f, 200.0f, 301.0f, 198.0f, 0}};
    ui_event_bridge& bridge = get_ui_event_bridge();
    bool handled = true;
    for (auto _ : state) handled = bridge.call_script_touch_begin(touches, w, "game.ui.on_begin") && handled;
    if (!handled) state.SkipWithError("the function did not answer true");
    if (w->get_ref_count() != 1) state.SkipWithError("the bridge kept a reference");
    w->del_ref();
    clib::script_engine_manager::get_instance().release_all();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TouchBeginBridge_TwoTouches);

}  // namespace

BENCHMARK_MAIN();
