#include "app_delegate.h"

#include "app/application.h"
#include "app/device_info.h"
#include "app/notice_layer.h"
#include "app/reachability_bridge.h"
#include "app/store_sign_in.h"
#include "bindings/modules.h"
#include "clib/base/log.h"
#include "engine/audio/audio_engine.h"
#include "engine/base/scheduler.h"
#include "engine/director/director.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"

extern "C" {
int luaopen_sapp(lua_State* L);
int luaopen_guntil(lua_State* L);
int luaopen_gnet(lua_State* L);
int luaopen_gtime(lua_State* L);
int luaopen_gscript(lua_State* L);
int luaopen_sound(lua_State* L);
int luaopen_gbuff(lua_State* L);
int luaopen_gfile(lua_State* L);
int luaopen_gupdate(lua_State* L);
int luaopen_s_system(lua_State* L);
}

std::vector<lua_CFunction> script_module_openers() {
    return {
        open_sui_modules,  // 1
        luaopen_sapp,      // 2
        luaopen_guntil,    // 3
        luaopen_gnet,      // 4
        luaopen_gtime,     // 5
        luaopen_gscript,   // 6
        luaopen_sound,     // 7
        luaopen_gupdate,   // 8
        luaopen_s_system,  // 9
        luaopen_gbuff,     // 10
        luaopen_gfile,     // 11
    };
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::sharedDirector();
    // 1. The GL view.
    director->setOpenGLView(engine::GLView::sharedOpenGLView());
    // The sign-in notice is drawn over the scene when there is GL to draw
    // with; without it the notice is its log line alone.
    if (engine::RenderView* view = engine::RenderView::sharedView())
        if (view->surface()->hasGL())
            store_sign_in::get_instance().set_notice(
                [](const char* title, const char* message, bool with_button) {
                    notice_layer::show(title, message, with_button);
                });
    // 2. The reachability monitor; it knows the current status at once.
    reachability_bridge::get_instance().launch();
    // 3. The device and locale information.
    device_info::get_instance();
    locale_info::get_instance();
    application& app = application::get_mutable_instance();
    app.set_module_openers(script_module_openers());
    // 4. The resource database.
    app.load_res_package();
    // 5. The Lua state and its modules.
    app.init_script();
    // 6. The start-up configuration script.
    app.run_script_file("config/init.config");
    // 7. 60 frames a second.
    director->setAnimationInterval(1.0 / 60);
    // 8. The log folder.
    clib::set_log_path("log/");
    // 9. Root scene, network objects, UI root and the main script.
    app.start();
    // 10. The per-frame update, only now that the main script has returned.
    director->getScheduler()->scheduleUpdateForTarget(&app, 1, false);
    // 11. The 2D projection.
    director->setProjection(engine::kDirectorProjection2D);
    clib::debug_log("[app] start-up done");
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::sharedDirector()->stopAnimation();
    application::get_mutable_instance().on_enter_background();
    audio::AudioEngine::sharedEngine()->pauseBackgroundMusic();
    clib::debug_log("[app] entered the background");
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::sharedDirector()->startAnimation();
    application::get_mutable_instance().on_enter_foreground();
    audio::AudioEngine::sharedEngine()->resumeBackgroundMusic();
    clib::debug_log("[app] entering the foreground");
}

void AppDelegate::platformLogin(const char* token) { store_sign_in::get_instance().platform_login(token); }

void AppDelegate::platformEvent(int code, const char* text) { store_sign_in::get_instance().platform_event(code, text); }

void AppDelegate::applicationDidReceiveMemoryWarning() { application::get_mutable_instance().on_memory_warning(); }
