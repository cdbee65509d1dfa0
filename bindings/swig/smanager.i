// smanager: the UI root (root widget lists, touch-only list, draw-only
// widget, drags, the scripts' own touch functions) and the switches of the
// UI resource layer (texture and font budgets, lazy loading). The manager's
// handle holds no reference: collecting it does nothing.
%module smanager
%include "binding.swg"
%include "io.swg"
%import "sabstract.i"
%import "sbase.i"

%{
#include <string>

#include "bindings/lua_binding.h"
#include "bindings/modules.h"
#include "clib/base/log.h"
#include "sui/font/font_resources_manager.h"
#include "sui/font/text_measure.h"
#include "sui/core/sbase.h"
#include "sui/core/smanager.h"
#include "sui/texture/stexture.h"
#include "sui/texture/texture_factory.h"

namespace {

// The text as the game's legacy code page (empty when it does not convert).
std::string to_gbk(const char* text) {
    std::string out;
    if (text) sui::convert_charset(text, out, "UTF-8", "GBK");
    return out;
}

void sprint(const char* text) { (void)to_gbk(text); }

void sprint_ex(const char* text) {
    const std::string converted = to_gbk(text);
    clib::debug_log("%s", converted.c_str());
}

void set_font_lazy_destroy_time(unsigned int ms) {
    sui::font_resources_manager::get_instance().lazy_destroy_time = ms;
}

void set_default_font_name(const char* name) {
    if (name) sui::font_resources_manager::get_instance().default_font_name = name;
}

void set_stexture_enable_lazy(bool enabled, int budget) {
    sui::stexture_manager& m = sui::stexture_manager::get_instance();
    m.set_enable_lazy(enabled);
    m.set_lazy_work_time(static_cast<std::uint32_t>(budget));
}

void set_tex_factory_time(int ms) { sui::texture_factory::get_instance().set_work_time(static_cast<std::uint32_t>(ms)); }
int get_tex_factory_time() { return static_cast<int>(sui::texture_factory::get_instance().get_work_time()); }
void reload_all_textures() {}
void smooth_reload_all_textures(int count, const char* a, const char* b) {}

}  // namespace
%}

%apply SWIGTYPE *ADD_REF { sui::sabstract* get_script_touch_only };
%apply SWIGTYPE *ADD_REF { sui::sbase* get_draw_only };

namespace sui {

%nodefaultctor smanager;
%nodefaultdtor smanager;
class smanager : public sabstract {
public:
    static sui::smanager& get_instance();
    static unsigned int get_cur_time();
    void set_is_show_status(bool on);
    void set_is_show_director_status(bool on);
    bool show_sui(sui::sbase* w, unsigned int index);
    bool show_sui(sui::sbase* w);
    bool hide_sui(sui::sbase* w);
    void set_script_name(const char* name);
    void set_event_script(const char* begin, const char* move, const char* cancel, const char* end);
    bool drag_start(sui::sbase* w, sui::sbase* proxy);
    void set_script_touch_only(sui::sabstract* object);
    void clear_script_touch_only(sui::sabstract* object);
    void clear_all_script_touch_only();
    sui::sabstract* get_script_touch_only();
    void set_draw_only(sui::sbase* w);
    sui::sbase* get_draw_only();
    void clear_event();
};

}  // namespace sui

%extend sui::smanager {
    bool unload_lib(const char* name) { return $self->unload_lib(name) != 0; }
    // A path that would leave the read or write root is refused (logged);
    // the stored path stays.
    void set_default_ui_path(const char* NAME) {
        if (bindings::refuse_name("set_default_ui_path", NAME)) return;
        $self->set_default_ui_path(NAME);
    }
}

void sprint(const char* text);
void sprint_ex(const char* text);
void set_font_lazy_destroy_time(unsigned int ms);
void set_default_font_name(const char* name);
void set_stexture_enable_lazy(bool enabled, int budget);
void set_tex_factory_time(int ms);
int get_tex_factory_time();
void reload_all_textures();
void smooth_reload_all_textures(int count, const char* a, const char* b);

%wrapper %{
// The manager is no counted object of the scripts: its handle gives
// nothing back.
static int smanager_keep_handle(lua_State *L) { return 0; }

// Pushes the new widget of a load as its own class; the creation reference
// is given back, so the handle holds the only one.
static int smanager_push_loaded(lua_State *L, sui::sbase *w) {
  if (!w) return 0;
  const int pushed = push_sui_object(L, w) ? 1 : 0;
  w->del_ref();
  return pushed;
}

// smanager.load_lib(path): the root widget of a library element.
static int smanager_native_load_lib(lua_State *L) {
  bindings::check_arg_count(L, "sui::smanager::load_lib", 1, 1);
  const std::string path = lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
  if (!lua_isstring(L, 1)) return 0;
  return smanager_push_loaded(L, sui::smanager::get_instance().load_lib(path.c_str()));
}

// smanager.down_lib(path, read[, progress]): like load_lib, and asks for a
// missing library to be downloaded.
static int smanager_native_down_lib(lua_State *L) {
  bindings::check_arg_count(L, "sui::smanager::load_lib", 2, 3);
  std::string texts[3];
  bool given[3] = {false, false, false};
  for (int i = 0; i < 3; i++) {
    if (lua_isstring(L, i + 1)) {
      texts[i] = lua_tostring(L, i + 1);
      given[i] = true;
    }
  }
  if (!given[0]) return 0;
  sui::sbase *w = sui::smanager::get_instance().load_lib(texts[0].c_str(), given[1] ? texts[1].c_str() : 0,
                                                         given[2] ? texts[2].c_str() : 0);
  return smanager_push_loaded(L, w);
}

// smanager.get_stexture_enable_lazy(): enabled, budget (arguments ignored).
static int smanager_native_get_stexture_enable_lazy(lua_State *L) {
  sui::stexture_manager &m = sui::stexture_manager::get_instance();
  lua_checkstack(L, 2);
  lua_pushboolean(L, m.get_enable_lazy() ? 1 : 0);
  lua_pushnumber(L, m.get_lazy_work_time());
  return 2;
}
%}

%init %{
  bindings::set_native(L, "load_lib", smanager_native_load_lib);
  bindings::set_native(L, "down_lib", smanager_native_down_lib);
  bindings::set_native(L, "get_stexture_enable_lazy", smanager_native_get_stexture_enable_lazy);
  binding_set_release_hook(L, "smanager", smanager_keep_handle);
%}
