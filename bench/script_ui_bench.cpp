// What the UI container modules cost a script: 1,000 scomponent:add calls
// by widget from Lua beside the same 1,000 adds made in C++ (run both in
// one program run and divide the per-add times for the ratio); 1,000
// slist:add_at_end calls of labels from Lua followed by one frame (root
// update and draw on the headless surface).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/script_host.h"
#include "bindings/modules.h"
#include "clib/script/script_engine.h"
#include "engine/sprites/sprite_batch.h"
#include "headless_screen.h"
#include "sui/widgets/scomponent.h"
#include "sui/core/smanager.h"
#include "sui/widgets/sshape.h"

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
    function make_labels(n)
        local ws = {}
        for i = 1, n do
            local l = slabel.create_slabel()
            l:set_text_utf8("item " .. i)
            l:set_width_height(180, 20)
            ws[i] = l
        end
        return ws
    end
    function new_list()
        local l = slist.create_slist()
        l:set_width_height(200, 400)
        l:set_direction_style(sbase.sui_direction_vert)
        smanager.smanager_get_instance():show_sui(l)
        return l
    end
    function add_at_end_all(l, ws)
        for i = 1, #ws do l:add_at_end(ws[i]) end
    end
    function count_shown(ws)
        local n = 0
        for i = 1, #ws do if ws[i]:is_show() then n = n + 1 end end
        return n
    end
    function drop_list(l)
        smanager.smanager_get_instance():hide_sui(l)
        l:remove_all()
    end
)";

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 480;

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
    setenv("GAMECLIENT_FONT_ALIASES", "Thonburi-Bold=DejaVu Sans", 0);  // before the first glyph
    static bench::ui_screen s(kScreenWidth, kScreenHeight);
    return s.surface != nullptr;
}

// One frame of the UI root: update, draw, and the GL work finished.
void ui_frame() {
    sui::smanager& root = sui::smanager::get_instance();
    glClear(GL_COLOR_BUFFER_BIT);
    root.update(16);
    root.visit();
    engine::flushSpriteBatch();
    glFinish();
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

// 1,000 labels (made beforehand) appended to a new shown vertical list
// 200 x 400 from a script, then one frame; ms per run, and apart the ms of
// the adds (add_ms) and of the frame (frame_ms).
void BM_ScriptListAddAtEndFrame(benchmark::State& state) {
    if (!screen_ready()) return state.SkipWithError("no GL");
    script_ui ui;
    lua_State* L = ui.engine->get_state();
    lua_pushnumber(L, kAdds);
    ui.call("make_labels", {1});
    const int labels = lua_gettop(L);
    // A first run outside the timing lays out the glyphs.
    ui.call("new_list", {});
    ui.call("add_at_end_all", {labels + 1, labels});
    ui_frame();
    ui.call("count_shown", {labels});
    state.counters["shown"] = lua_tonumber(L, -1);
    ui.call("drop_list", {labels + 1});
    lua_settop(L, labels);
    ui_frame();
    double add_ms = 0, frame_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ui.call("new_list", {});
        const int list = lua_gettop(L);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ui.call("add_at_end_all", {list, labels});
        const auto added = std::chrono::steady_clock::now();
        ui_frame();
        frame_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - added).count();
        add_ms += std::chrono::duration<double, std::milli>(added - start).count();
        state.PauseTiming();
        ui.call("drop_list", {list});
        lua_settop(L, labels);
        sui::smanager::get_instance().update(16);
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    lua_settop(L, 0);
    state.counters["add_ms"] = benchmark::Counter(add_ms, benchmark::Counter::kAvgIterations);
    state.counters["frame_ms"] = benchmark::Counter(frame_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScriptListAddAtEndFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
