// The media modules simage, sanimation and sani_mgr from Lua (cases in
// lua/simage.lua, lua/sanimation.lua and lua/sani_mgr.lua; every text and
// media module misused in lua/sui_module_misuse.lua), on pictures
// written by tools/mksui.py and animation files written by tools/mksad.py.
// Lua suites get, besides the UI host's functions:
//   load_textures()   runs the lazy texture loader until nothing waits
//   ani_update()      one frame of the animation services (task completions,
//                     texture factory, resource manager on the tick)
//   ani_pump(fn)      ani_update() until fn() is true or 5 s pass; answers
//                     whether fn() became true
//   ani_count()       animation files in the resource cache
//   advance(ms)       moves the millisecond tick
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ani_fixture.h"
#include "sad_fixtures.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui_fixture.h"
#include "sui_host.h"

namespace {

// A 64 x 64 picture of four 32 x 32 blocks, with the file header the UI
// asks of files on disk.
const char* const kPictures =
    "{\"files\": {"
    "\"img/blocks.png\": {\"png\": {\"width\": 64, \"height\": 64, \"quadrants\": "
    "  [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [255, 255, 255, 255]]}, \"header\": true}"
    "}}";

// State 1 (100 ms): frame 0 a 16 x 16 block at (0, 0) and one at (8, 0);
// frame 1 one block. State 2 (50 ms): one frame. State 7 (10 ms): three
// frames, the second shown three intervals.
std::string animation(int dx) {
    const std::string d = std::to_string(dx);
    return "{\"textures\":[" + sad_fixtures::blocks_texture() +
           "],\"images\":[[0,0,0,16,16],[0,16,0,16,16],[0,32,0,16,16],[0,48,0,16,16]],"
           "\"states\":[{\"id\":1,\"interval\":100,\"frames\":[[[2," + d + ",0,1,255],[0,0,0,2,255]],[[1,0,0,0,255]]]},"
           "{\"id\":2,\"interval\":50,\"frames\":[[[3,0,0,0,255]]]},"
           "{\"id\":7,\"interval\":10,\"frames\":[[[0,0,0,0,255]],[[1,0,0,0,255]],[[2,0,0,0,255]]]}],"
           "\"factors\":[{\"state\":7,\"pairs\":[[3,1]]}]}";
}

const std::string& animations() {
    static const std::string dir =
        sad_fixtures::make("bind_ani", {{"a.sad", animation(8)}, {"b.sad", animation(4)}, {"c.sad", animation(0)}});
    return dir;
}

class SuiMediaTest : public sui_host_test {
protected:
    void SetUp() override {
        sui_host_test::SetUp();
        sui_test::ui_files::reset_ui();
        mgr().clear();
        mgr().lazy_release = true;
        mgr().lazy_destroy_time = 10000;
        const std::string pictures = sui_test::cached_files(kPictures);
        ASSERT_FALSE(pictures.empty());
        roots.put_read("img/blocks.png", test_support::read_file(pictures + "img/blocks.png"));
        ASSERT_FALSE(animations().empty());
        for (const char* f : {"a.sad", "b.sad", "c.sad"})
            roots.put_read(std::string("ani/") + f, test_support::read_file(animations() + f));
        clib::file_cache_manager::get_mutable_instance().clear();
        current_ = this;
        lua_State* L = engine->get_state();
        lua_register(L, "load_textures", lua_load_textures);
        lua_register(L, "ani_update", lua_ani_update);
        lua_register(L, "ani_pump", lua_ani_pump);
        lua_register(L, "ani_count", lua_ani_count);
        lua_register(L, "advance", lua_advance);
    }
    void TearDown() override {
        // Handles first, then the widgets the UI keeps, then the caches.
        clib::script_engine_manager::get_instance().release_all();
        root().release_all();
        sui_test::drop_animation_caches(clock);
        mgr().lazy_release = true;
        mgr().lazy_destroy_time = 10000;
        sui_test::ui_files::reset_ui();
        current_ = nullptr;
        sui_host_test::TearDown();
    }

    static sui::animated_resource_manager& mgr() { return sui::animated_resource_manager::get_instance(); }

    void pump_once() { sui_test::pump_animation_services(clock.now()); }
    bool pump_until(const std::function<bool()>& done) { return sui_test::pump_animation_until(clock, done); }

private:
    static int lua_load_textures(lua_State* L) {
        auto& manager = sui::stexture_manager::get_instance();
        for (int i = 0; i < 16 && manager.get_queue_size() > 0; ++i) manager.update();
        lua_pushboolean(L, manager.get_queue_size() == 0);
        return 1;
    }
    static int lua_ani_update(lua_State*) {
        current_->pump_once();
        return 0;
    }
    static int lua_ani_pump(lua_State* L) {
        luaL_checktype(L, 1, LUA_TFUNCTION);
        const bool done = current_->pump_until([L] {
            lua_pushvalue(L, 1);
            lua_call(L, 0, 1);
            const bool r = lua_toboolean(L, -1);
            lua_pop(L, 1);
            return r;
        });
        lua_pushboolean(L, done);
        return 1;
    }
    static int lua_ani_count(lua_State* L) {
        lua_pushnumber(L, static_cast<lua_Number>(mgr().get_resource_count()));
        return 1;
    }
    static int lua_advance(lua_State* L) {
        current_->clock.advance(static_cast<std::int64_t>(luaL_checknumber(L, 1)));
        return 0;
    }

    static inline SuiMediaTest* current_ = nullptr;
};

TEST_F(SuiMediaTest, ImageLuaSuite) { run_lua_suite(*engine, "simage.lua"); }

TEST_F(SuiMediaTest, AnimationLuaSuite) { run_lua_suite(*engine, "sanimation.lua"); }

TEST_F(SuiMediaTest, AnimationCacheLuaSuite) { run_lua_suite(*engine, "sani_mgr.lua"); }

TEST_F(SuiMediaTest, MisuseLuaSuite) { run_lua_suite(*engine, "sui_module_misuse.lua"); }

}  // namespace
