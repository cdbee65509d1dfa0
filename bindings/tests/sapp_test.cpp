// The sapp module from Lua (cases in lua/sapp.lua) in the application's
// start-up order on a headless GL view (Mesa): "config/init.config" runs
// before the root scene exists, then the scene is made and the suite runs.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/script_host.h"
#include "bindings/modules.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "engine/director/director.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "lua_suite.h"
#include "roots_fixture.h"
#include "sui/font/font_resources_manager.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/core/smanager.h"
#include "sui/texture/stexture.h"
#include "sui/texture/texture_factory.h"

namespace {

int lua_animation_interval(lua_State* L) {
    lua_pushnumber(L, engine::Director::sharedDirector()->getAnimationInterval());
    return 1;
}

// Pushes an empty string when glGetString answers null, so the script always gets a string.
int lua_gl_extensions(lua_State* L) {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    lua_pushstring(L, text ? text : "");
    return 1;
}

// Answers two values: the font manager's lazy destroy time, then its default font name.
int lua_font_settings(lua_State* L) {
    const sui::font_resources_manager& fonts = sui::font_resources_manager::get_instance();
    lua_pushnumber(L, fonts.lazy_destroy_time);
    lua_pushstring(L, fonts.default_font_name.c_str());
    return 2;
}

// ui_settings(): the texture factory's budget, the lazy loader's flag and
// budget, the UI root's two filters and its default library folder.
int lua_ui_settings(lua_State* L) {
    const sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    const sui::smanager& root = sui::smanager::get_instance();
    lua_pushnumber(L, sui::texture_factory::get_instance().get_work_time());
    lua_pushboolean(L, textures.get_enable_lazy());
    lua_pushnumber(L, textures.get_lazy_work_time());
    lua_pushboolean(L, root.get_filter_by_scene());
    lua_pushboolean(L, root.get_filter_by_screen());
    lua_pushstring(L, root.get_default_ui_path().c_str());
    lua_pushnumber(L, sui::animated_resource_manager::get_instance().lazy_destroy_time);
    return 7;
}

// viewport_width(): the GL viewport's width.
int lua_viewport_width(lua_State* L) {
    // Zero-filled, so a failed query reports a width of 0.
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    lua_pushnumber(L, box[2]);
    return 1;
}

int lua_content_scale(lua_State* L) {
    lua_pushnumber(L, engine::Director::sharedDirector()->getContentScaleFactor());
    return 1;
}

// Answers two values: the design resolution's width, then its height.
int lua_design_size(lua_State* L) {
    const engine::Size& size = engine::Director::sharedDirector()->getOpenGLView()->getDesignResolutionSize();
    lua_pushnumber(L, size.width);
    lua_pushnumber(L, size.height);
    return 2;
}

class SappTest : public test_support::roots_test {
protected:
    void SetUp() override {
        engine::platform::SurfaceConfig config;
        config.width = 96;
        config.height = 64;
        std::string error;
        // Opens a 96 by 64 surface in the "headless" video mode, with any failure text written to
        // error.
        view = engine::RenderView::create(config, engine::platform::videoModeFromSetting("headless"), &error);
        // When no view could be made, the skip macro gets the error text; view stays null, so
        // TearDown does nothing.
        if (!view) CLIENT_SKIP_WITHOUT_GL("no headless GL: " + error);
        engine::Director::sharedDirector()->setOpenGLView(engine::GLView::sharedOpenGLView());
        // The config records the scene size and scale in before_scene while no scene exists, then
        // asks for 480 by 320, so the suite can compare the values before and after start.
        roots.put_read("config/init.config",
                       "local w, h = sapp.get_scene_size()\n"
                       "local sx, sy = sapp.get_scene_scale()\n"
                       "before_scene = {w, h, sx, sy}\n"
                       "sapp.set_scene_size(480, 320)\n");
        // init_script and run_script_file come before start, so the config runs against the sapp
        // module before the scene is made.
        app.set_module_openers({luaopen_sapp});
        app.init_script();
        ASSERT_TRUE(app.run_script_file("config/init.config"));
        app.start();
        // Registered after start, on the application's own state, so init.config never sees these
        // helpers.
        lua_State* L = get_app_script_state();
        lua_register(L, "animation_interval", lua_animation_interval);
        lua_register(L, "gl_extensions", lua_gl_extensions);
        lua_register(L, "font_settings", lua_font_settings);
        lua_register(L, "design_size", lua_design_size);
        lua_register(L, "content_scale", lua_content_scale);
        lua_register(L, "viewport_width", lua_viewport_width);
        lua_register(L, "ui_settings", lua_ui_settings);
    }
    // Shuts down the updater, then the runtime, then the application, and destroys the shared view
    // last.
    void TearDown() override {
        if (!view) return;
        app.shutdown_updater();
        clib::shutdown_runtime();
        app.shutdown();
        engine::RenderView::destroySharedView();
    }

    // Refers to the application singleton, not a copy, so its state outlives each test; TearDown's
    // shutdown is what clears it.
    application& app = application::get_mutable_instance();
    engine::RenderView* view = nullptr;
};

// Runs in the application's engine, where the config script left before_scene.
TEST_F(SappTest, Suite) { run_lua_suite(*get_app_script_engine(), "sapp.lua"); }

}  // namespace
