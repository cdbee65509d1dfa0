// What the UI container modules cost a script: 1,000 scomponent:add calls
// by widget from Lua beside the same 1,000 adds made in C++ (run both in
// one program run and divide the per-add times for the ratio).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <vector>

#include "app/script_host.h"
#include "bindings/modules.h"
#include "clib/script/script_engine.h"
#include "headless_screen.h"
#include "sui/scomponent.h"
#include "sui/smanager.h"
#include "sui/sshape.h"

namespace {

constexpr int kAdds = 1000;

const char kSetup[] = R"(
    function make_widgets(n)
        local ws = {}
        for i = 1, n do ws[i] = srectangle.create_srectangle() end
        return ws
    end
    function add_all(c, ws)
        for i = 1, #ws do c:add(0, ws[i]) end
    end
)";

struct script_ui {
    script_ui() {
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->add_open_func(open_sui_modules);
        engine->start();
        engine->run_buffer("setup", kSetup, sizeof kSetup - 1);
    }
    ~script_ui() {
        clib::script_engine_manager::get_instance().release_all();
        sui::smanager::get_instance().release_all();
    }
    // Calls the global function name with the values at the given indexes;
    // leaves its one result on the stack.
    void call(const char* name, std::initializer_list<int> args) {
        lua_State* L = engine->get_state();
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        for (int idx : args) lua_pushvalue(L, idx);
        lua_call(L, static_cast<int>(args.size()), 1);
    }
    clib::script_engine* engine;
};

bool screen_ready() {
    static bench::headless_screen screen(64, 64, true);
    return screen.surface != nullptr;
}

// Per add: 1,000 adds of widgets made beforehand into frame 0 (the shown
// frame) of a fresh component.
void BM_ScriptComponentAdd(benchmark::State& state) {
    if (!screen_ready()) return state.SkipWithError("no GL");
    script_ui ui;
    lua_State* L = ui.engine->get_state();
    lua_pushnumber(L, kAdds);
    ui.call("make_widgets", {1});
    const int widgets = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "scomponent");
    lua_getfield(L, -1, "create_scomponent");
    const int create = lua_gettop(L);
    for (auto _ : state) {
        state.PauseTiming();
        lua_pushvalue(L, create);
        lua_call(L, 0, 1);
        const int component = lua_gettop(L);
        state.ResumeTiming();
        ui.call("add_all", {component, widgets});
        state.PauseTiming();
        lua_settop(L, create);
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    lua_settop(L, 0);
    state.counters["us_per_add"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kAdds / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptComponentAdd)->Unit(benchmark::kMillisecond);

void BM_NativeComponentAdd(benchmark::State& state) {
    if (!screen_ready()) return state.SkipWithError("no GL");
    std::vector<sui::sbase*> widgets;
    for (int i = 0; i < kAdds; ++i) widgets.push_back(new sui::srectangle());
    for (auto _ : state) {
        state.PauseTiming();
        auto* c = new sui::scomponent();
        state.ResumeTiming();
        for (sui::sbase* w : widgets) c->add(0, w);
        state.PauseTiming();
        c->del_ref();
        state.ResumeTiming();
    }
    for (sui::sbase* w : widgets) w->del_ref();
    sui::smanager::get_instance().release_all();
    state.counters["us_per_add"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kAdds / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NativeComponentAdd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
