// The text and media script modules, called from Lua in the application's
// engine.
//
// BM_Utf8ToGbk_1KB: sfont_util.utf8_to_gbk of 1026 bytes of CJK text (342
// characters); calls per second (items_per_second).
//
// BM_RichboxInsert200: a script inserts 200 text runs (UTF-8, 6 to 12
// characters each, mixed Latin and CJK) into a new 400-pixel rich box, then
// the UI root's update and draw of one frame; ms per round.
//
// BM_AnimationFromScript: a script creates an animation widget, loads five
// parts (8 frames x 4 layers each), picks its state and shows it; then the
// UI root's first update and draw on the headless GL ES 2.0 surface. With
// argument 1 the animation files are dropped from the cache before every
// round (read, parsed and decoded again); with 0 they stay cached. Figure:
// ms per round.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

#include "app/script_host.h"
#include "bindings/modules.h"
#include "clib/file/paths.h"
#include "clib/script/script_engine.h"
#include "engine/base/autorelease_pool.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/sprites/sprite_batch.h"
#include "animation_files.h"
#include "headless_screen.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/core/smanager.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct app_engine {
    app_engine() {
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->add_open_func(open_sui_modules);
        engine->start();
    }
    ~app_engine() { clib::script_engine_manager::get_instance().release_all(); }
    // Compiles code as a function left in the registry; answers its reference.
    int compile(const std::string& code) {
        lua_State* L = engine->get_state();
        if (luaL_loadbuffer(L, code.data(), code.size(), "bench") != 0) return LUA_NOREF;
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    bool call(int fn) {
        lua_State* L = engine->get_state();
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        const bool ok = lua_pcall(L, 0, 0, 0) == 0;
        lua_settop(L, 0);
        return ok;
    }
    clib::script_engine* engine;
};

void BM_Utf8ToGbk_1KB(benchmark::State& state) {
    app_engine e;
    lua_State* L = e.engine->get_state();
    std::string text;
    for (int i = 0; i < 342; ++i) text += "\xe4\xbd\xa0";  // one CJK character
    lua_getfield(L, LUA_GLOBALSINDEX, "sfont_util");
    lua_getfield(L, -1, "utf8_to_gbk");
    const int fn = lua_gettop(L);
    lua_pushlstring(L, text.data(), text.size());
    const int arg = lua_gettop(L);
    std::size_t out = 0;
    for (auto _ : state) {
        lua_pushvalue(L, fn);
        lua_pushvalue(L, arg);
        lua_pcall(L, 1, 1, 0);
        out = lua_objlen(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    if (out != 2 * 342) state.SkipWithError("wrong conversion");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToGbk_1KB);

struct Screen : bench::ui_screen {
    test_support::temp_dir files;
    bool have_files = false;

    Screen() : ui_screen(kWidth, kHeight) {
        if (!surface) return;
        have_files = bench::write_five_parts(files.path());
        clib::set_read_path(files.path().c_str());
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

const char kRichboxInsert[] = R"(
    local b = srichbox.create_srichbox()
    b:set_width_height(400, 300)
    for i = 1, 200 do
        b:insert_utf8(runs[i % #runs + 1], "Arial", 18, -1, 0, i % 25 == 0)
    end
    b:show()
)";

void BM_RichboxInsert200(benchmark::State& state) {
    setenv("GAMECLIENT_FONT_ALIASES", "Arial=DejaVu Sans;Thonburi-Bold=DejaVu Sans", 0);  // before the first glyph
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    app_engine e;
    const char runs[] = "runs = { 'hello ', 'rich text ', '\xe4\xbd\xa0\xe5\xa5\xbd ', 'line of words ', "
                        "'\xe6\x96\x87\xe5\xad\x97\xe5\x92\x8c words ', '12345, ' }";
    e.engine->run_buffer("runs", runs, sizeof runs - 1);
    const int fn = e.compile(kRichboxInsert);
    sui::smanager& root = sui::smanager::get_instance();
    bool ok = fn != LUA_NOREF && e.call(fn);  // one untimed round: glyphs, shaders
    root.update(16);
    root.visit();
    for (auto _ : state) {
        state.PauseTiming();
        root.release_all();
        e.engine->collect_garbage(LUA_GCCOLLECT, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        state.ResumeTiming();
        ok = e.call(fn) && ok;
        root.update(16);
        root.visit();
        engine::flushSpriteBatch();
        glFinish();
    }
    if (!ok) state.SkipWithError("script failed");
    root.release_all();
    e.engine->collect_garbage(LUA_GCCOLLECT, 0);
    engine::PoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_RichboxInsert200)->Iterations(30)->Unit(benchmark::kMillisecond);

const char kCreateAndShow[] = R"(
    local a = sanimation.create_sanimation()
    a:set_position(100, 100)
    for p = 0, 4 do a:load_file_ex("ani/p" .. p .. ".sad", p, -1, true) end
    a:set_curr_state(0, false)
    a:set_curr_frame(0)
    a:update_view()
    a:play()
    a:show()
)";

void BM_AnimationFromScript(benchmark::State& state) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    const bool cold = state.range(0) != 0;
    app_engine e;
    const int fn = e.compile(kCreateAndShow);
    sui::smanager& root = sui::smanager::get_instance();
    sui::animated_resource_manager& mgr = sui::animated_resource_manager::get_instance();
    bool ok = fn != LUA_NOREF;
    // One untimed round first: shaders, the UI root's first draw.
    ok = ok && e.call(fn);
    root.update(16);
    root.visit();
    for (auto _ : state) {
        state.PauseTiming();
        root.release_all();
        e.engine->collect_garbage(LUA_GCCOLLECT, 0);
        if (cold) mgr.del_unused_res();
        glClear(GL_COLOR_BUFFER_BIT);
        state.ResumeTiming();
        ok = e.call(fn) && ok;
        root.update(16);
        root.visit();
        engine::flushSpriteBatch();
        glFinish();
    }
    if (!ok) state.SkipWithError("script failed");
    root.release_all();
    e.engine->collect_garbage(LUA_GCCOLLECT, 0);
    mgr.del_unused_res();
    engine::PoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_AnimationFromScript)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
