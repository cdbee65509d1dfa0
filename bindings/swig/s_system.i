// s_system: device and locale information as tables (UTF-8, GBK or
// digests), single-key device queries, the core library's debug switches and
// the internet reachability.
%module s_system
%include "binding.swg"

%{
#include <string>
#include <utility>
#include <vector>

#include "app/device_info.h"
#include "app/reachability_bridge.h"
#include "bindings/lua_binding.h"
#include "clib/base/log.h"
#include "clib/math/md5.h"
#include "sui/font/text_measure.h"

namespace {

void start_debug_error(bool on) { clib::start_debug_error(on); }
void start_debug_warning(bool on) { clib::start_debug_warning(on); }
void start_debug_log(bool on) { clib::start_debug_log(on); }
void start_debug_file(bool on) { clib::start_debug_file(on); }

void set_reach_internet_script(const char* name) {
    reachability_bridge::get_instance().set_reach_internet_script(name);
}

int get_reach_internet() { return reachability_bridge::get_instance().get_reach_internet(); }

}  // namespace
%}

void start_debug_error(bool on);
void start_debug_warning(bool on);
void start_debug_log(bool on);
void start_debug_file(bool on);
void set_reach_internet_script(const char* name);
int get_reach_internet();

%wrapper %{
typedef std::vector<std::pair<const char *, const std::string *>> s_system_fields;
enum s_system_form { s_system_utf8, s_system_gbk, s_system_digest };

// A new table of the fields in their order, each value in the form asked for.
// A text that GBK cannot hold becomes "".
static int s_system_push_fields(lua_State *L, const char *name, const s_system_fields &fields, s_system_form form) {
  bindings::check_arg_count(L, name, 0, 0);
  lua_createtable(L, 0, static_cast<int>(fields.size()));
  for (const auto &field : fields) {
    const std::string &value = *field.second;
    std::string out;
    if (form == s_system_utf8 || value.empty())
      out = value;
    else if (form == s_system_gbk)
      sui::convert_charset(value.c_str(), out, "UTF-8", "GBK");
    else
      clib::get_md5_string(value.data(), value.size(), out);
    lua_pushlstring(L, out.data(), out.size());
    lua_setfield(L, -2, field.first);
  }
  return 1;
}

static int s_system_get_device_info_utf8(lua_State *L) {
  return s_system_push_fields(L, "get_device_info_utf8", device_info::get_instance().fields(), s_system_utf8);
}
static int s_system_get_device_info_gbk(lua_State *L) {
  return s_system_push_fields(L, "get_device_info_gbk", device_info::get_instance().fields(), s_system_gbk);
}
static int s_system_get_device_info_encrypt(lua_State *L) {
  return s_system_push_fields(L, "get_device_info_encrypt", device_info::get_instance().fields(), s_system_digest);
}
static int s_system_get_locale_info_utf8(lua_State *L) {
  return s_system_push_fields(L, "get_locale_info_utf8", locale_info::get_instance().fields(), s_system_utf8);
}
static int s_system_get_locale_info_gbk(lua_State *L) {
  return s_system_push_fields(L, "get_locale_info_gbk", locale_info::get_instance().fields(), s_system_gbk);
}
static int s_system_get_locale_info_encrypt(lua_State *L) {
  return s_system_push_fields(L, "get_locale_info_encrypt", locale_info::get_instance().fields(), s_system_digest);
}

// getinfo(key): the device parameter as a string, nil for a null answer or
// for anything but one string or number argument.
static int s_system_getinfo(lua_State *L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  const char *value = get_device_param(lua_tostring(L, 1));
  if (value)
    lua_pushstring(L, value);
  else
    lua_pushnil(L);
  return 1;
}
%}

%init %{
  /* The module table is on top here. */
  {
    static const luaL_Reg natives[] = {
      {"get_device_info_utf8", s_system_get_device_info_utf8},
      {"get_device_info_gbk", s_system_get_device_info_gbk},
      {"get_device_info_encrypt", s_system_get_device_info_encrypt},
      {"get_locale_info_utf8", s_system_get_locale_info_utf8},
      {"get_locale_info_gbk", s_system_get_locale_info_gbk},
      {"get_locale_info_encrypt", s_system_get_locale_info_encrypt},
      {"getinfo", s_system_getinfo},
    };
    for (const luaL_Reg &r : natives) {
      lua_pushstring(L, r.name);
      lua_pushcfunction(L, r.func);
      lua_rawset(L, -3);
    }
  }
%}
