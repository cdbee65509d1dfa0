// sapp: the application and the platform: screen and scene sizes, frame
// rate, the UI system's budgets, the script functions the application calls
// on life-cycle and platform events, quitting, and the store sign-in.
%module sapp
%include "binding.swg"

%{
#include "app/application.h"
#include "bindings/lua_binding.h"
#include "clib/base/log.h"
#include "engine/director/director.h"
#include "engine/platform/application.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/scene.h"
#include "engine/support/configuration.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/font/font_resources_manager.h"
#include "sui/core/smanager.h"
#include "sui/texture/stexture.h"
#include "sui/texture/texture_factory.h"

namespace {

application& app() { return application::get_mutable_instance(); }

// Interval 1/fps for a rate of 1 or more; anything else changes nothing.
void apply_fps(double fps) {
    if (!(fps >= 1)) return;
    if (engine::Director* director = engine::Director::currentDirector()) director->setAnimationInterval(1.0 / fps);
}

int get_platform() {
    engine::Application* a = engine::Application::currentApplication();
    const int p = a ? static_cast<int>(a->getTargetPlatform()) : static_cast<int>(engine::platform::targetPlatform());
    return p >= 0 && p <= 6 ? p : 7;
}

// The platform's second query has no answer on this platform.
int get_platform_ext() { return 0; }

void set_content_scale_factory(float factor) {
    engine::Director::sharedDirector()->setContentScaleFactor(factor);
}

// A model other than the three resolution_ constants changes nothing.
void set_design_resolution_size(float width, float height, int model) {
    if (model < 0 || model > 2) {
        clib::debug_log("[sapp] set_design_resolution_size: no resolution model %d", model);
        return;
    }
    if (engine::GLView* view = engine::Director::sharedDirector()->getOpenGLView())
        view->setDesignResolutionSize(width, height, static_cast<engine::ResolutionPolicy>(model));
}

void set_scene_size(float width, float height) { app().set_scene_size(width, height); }
void set_scene_scale(float x, float y) { app().set_scene_scale(x, y); }

void open_url(const char* url) {
    if (!url) return;
    if (engine::Application* a = engine::Application::currentApplication()) a->openURL(url);
}

void set_fps(int fps) { apply_fps(fps); }

void set_app_script_function(const char* background, const char* foreground) {
    app().set_app_script_function(background, foreground);
}
void set_app_script_function_ex(const char* a, const char* b, const char* c) {
    app().set_app_script_function_ex(a, b, c);
}

void quit() { app().quit(); }

void assert_quit(const char* text) {
    clib::debug_log("%s", text ? text : "");
    app().quit();
}

void open_other_login() {
    if (engine::Application* a = engine::Application::currentApplication()) a->platformLogin("0");
}

void open_platform_login(const char* token) {
    if (!token) return;
    if (engine::Application* a = engine::Application::currentApplication()) a->platformLogin(token);
}

void other_login_result(int result) {
    if (engine::Application* a = engine::Application::currentApplication()) a->platformLoginResult(result);
}
void other_login_result(int result, int) { other_login_result(result); }

void exec_java_event(int code, const char* text) {
    if (engine::Application* a = engine::Application::currentApplication()) a->platformEvent(code, text);
}

void hide_all() { sui::smanager::get_instance().hide_all(); }

int get_client_version() { return client_version; }

void wxShareText(int, const char*, const char*) {}
void wxShareUrl(int, const char*, const char*, const char*) {}

void set_script_platform_call(const char* name) { app().set_script_platform_call(name); }
void set_script_function_wx_share_result(const char* name) { app().set_script_function_wx_share_result(name); }

}  // namespace
%}

%constant int platform_windows = 0;
%constant int platform_linux = 1;
%constant int platform_maxos = 2;
%constant int platform_android = 3;
%constant int platform_iphone = 4;
%constant int platform_ipad = 5;
%constant int platform_black_berry = 6;
%constant int platform_other = 7;
%constant int resolution_exact_fit = 0;
%constant int resolution_no_border = 1;
%constant int resolution_show_all = 2;

// Every size and touch position is multiplied or divided by these.
%apply float POSITIVE_FINITE { float factor, float design_width, float design_height };

int get_platform();
int get_platform_ext();
void set_content_scale_factory(float factor);
void set_design_resolution_size(float design_width, float design_height, int model);
void set_scene_size(float width, float height);
void set_scene_scale(float x, float y);
void open_url(const char* url);
void set_fps(int fps);
void set_app_script_function(const char* background, const char* foreground);
void set_app_script_function_ex(const char* a, const char* b, const char* c);
void quit();
void assert_quit(const char* text);
void open_other_login();
void open_platform_login(const char* token);
void other_login_result(int result);
void other_login_result(int result, int extra);
void exec_java_event(int code, const char* text);
void hide_all();
int get_client_version();
void wxShareText(int kind, const char* a, const char* b);
void wxShareUrl(int kind, const char* a, const char* b, const char* c);
void set_script_platform_call(const char* name);
void set_script_function_wx_share_result(const char* name);

%wrapper %{
static int sapp_push_pair(lua_State *L, double a, double b) {
  lua_pushnumber(L, a);
  lua_pushnumber(L, b);
  return 2;
}

static int sapp_get_screen_size(lua_State *L) {
  bindings::check_arg_count(L, "sapp.get_screen_size", 0, 0);
  engine::Director *director = engine::Director::currentDirector();
  engine::GLView *view = director ? director->getOpenGLView() : 0;
  if (!view) return sapp_push_pair(L, 0, 0);
  const engine::Size &size = view->getFrameSize();
  return sapp_push_pair(L, size.width, size.height);
}

static int sapp_get_scene_size(lua_State *L) {
  bindings::check_arg_count(L, "sapp.get_scene_size", 0, 0);
  engine::Scene *scene = application::get_instance().get_root_scene();
  if (!scene) return sapp_push_pair(L, 0, 0);
  const engine::Size &size = scene->getContentSize();
  return sapp_push_pair(L, size.width, size.height);
}

static int sapp_get_scene_scale(lua_State *L) {
  bindings::check_arg_count(L, "sapp.get_scene_scale", 0, 0);
  engine::Scene *scene = application::get_instance().get_root_scene();
  if (!scene) return sapp_push_pair(L, 0, 0);
  return sapp_push_pair(L, scene->getScaleX(), scene->getScaleY());
}

// The value of key in the table at 1 when it has the Lua type wanted (left
// on the stack, true); otherwise nothing is left and the answer is false.
static bool sapp_field(lua_State *L, const char *key, int type) {
  lua_getfield(L, 1, key);
  if (lua_type(L, -1) == type) return true;
  lua_pop(L, 1);
  return false;
}

// sapp.set_base_config(table): the UI system's budgets and switches, the
// frame rate; keys of the wrong type are skipped. Answers the table.
static int sapp_set_base_config(lua_State *L) {
  bindings::check_arg_count(L, "set_base_config", 1, 1);
  if (!lua_istable(L, 1)) bindings::raise_error(L, "set_base_config: argument is not table");
  if (sapp_field(L, "texure_factory_work_time", LUA_TNUMBER)) {
    sui::texture_factory::get_instance().set_work_time(bindings::to_integer<std::uint32_t>(lua_tonumber(L, -1)));
    lua_pop(L, 1);
  }
  if (sapp_field(L, "fps", LUA_TNUMBER)) {
    apply_fps(bindings::to_integer<int>(lua_tonumber(L, -1)));
    lua_pop(L, 1);
  }
  if (sapp_field(L, "stexture_lazy_load", LUA_TBOOLEAN)) {
    if (sapp_field(L, "stexture_lazy_work_time", LUA_TNUMBER)) {
      sui::stexture_manager &textures = sui::stexture_manager::get_instance();
      textures.set_enable_lazy(lua_toboolean(L, -2) != 0);
      textures.set_lazy_work_time(bindings::to_integer<std::uint32_t>(lua_tonumber(L, -1)));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  sui::font_resources_manager &fonts = sui::font_resources_manager::get_instance();
  if (sapp_field(L, "sfont_texture_lazy_destroy_time", LUA_TNUMBER)) {
    fonts.lazy_destroy_time = bindings::to_integer<std::uint32_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  if (sapp_field(L, "sfont_default_font_name", LUA_TSTRING)) {
    fonts.default_font_name = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  if (sapp_field(L, "sani_resource_lazy_destroy_time", LUA_TNUMBER)) {
    sui::animated_resource_manager::get_instance().lazy_destroy_time =
        bindings::to_integer<std::uint32_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  sui::smanager &root = sui::smanager::get_instance();
  if (sapp_field(L, "sui_filter_by_scene", LUA_TBOOLEAN)) {
    root.set_filter_by_scene(lua_toboolean(L, -1) != 0);
    lua_pop(L, 1);
  }
  if (sapp_field(L, "sui_filter_by_screen", LUA_TBOOLEAN)) {
    root.set_filter_by_screen(lua_toboolean(L, -1) != 0);
    lua_pop(L, 1);
  }
  if (sapp_field(L, "sui_default_ui_path", LUA_TSTRING)) {
    root.set_default_ui_path(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  if (sapp_field(L, "sui_is_show_status_info", LUA_TBOOLEAN)) {
    root.set_is_show_status(lua_toboolean(L, -1) != 0);
    lua_pop(L, 1);
  }
  if (sapp_field(L, "sui_is_show_director_status_info", LUA_TBOOLEAN)) {
    root.set_is_show_director_status(lua_toboolean(L, -1) != 0);
    lua_pop(L, 1);
  }
  lua_settop(L, 1);
  return 1;
}

// The texture compression the GL context offers, as the engine found it.
static int sapp_get_supports_info(lua_State *L) {
  bindings::check_arg_count(L, "sapp.get_supports_info", 0, 0);
  engine::Configuration *c = engine::Configuration::sharedConfiguration();
  lua_createtable(L, 0, 4);
  lua_pushboolean(L, c->isSupportsPVRTC());
  lua_setfield(L, -2, "supports_pvrtc");
  lua_pushboolean(L, c->isSupportsATITC());
  lua_setfield(L, -2, "supports_atitc");
  lua_pushboolean(L, c->isSupportsS3TC());
  lua_setfield(L, -2, "supports_s3tc");
  lua_pushboolean(L, c->isSupportsETC());
  lua_setfield(L, -2, "supports_etc");
  return 1;
}
%}

%init %{
  /* The module table is on top here. */
  {
    static const luaL_Reg natives[] = {
      {"get_screen_size", sapp_get_screen_size},
      {"get_scene_size", sapp_get_scene_size},
      {"get_scene_scale", sapp_get_scene_scale},
      {"set_base_config", sapp_set_base_config},
      {"get_supports_info", sapp_get_supports_info},
    };
    for (const luaL_Reg &r : natives) {
      lua_pushstring(L, r.name);
      lua_pushcfunction(L, r.func);
      lua_rawset(L, -3);
    }
  }
%}
