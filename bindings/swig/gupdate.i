// gupdate: the resource updater from the scripts: the update server and its
// state function, the version check, the automatic update, groups of files
// with their priority and report functions, and the download speed.
%module gupdate
%include "binding.swg"

%{
#include <string>
#include <vector>

#include "app/application.h"
#include "bindings/lua_binding.h"
#include "supdate/update_manager.h"

namespace {

supdate::update_manager& updater() { return supdate::update_manager::instance(); }

// Fixed number of every version check the scripts start.
constexpr unsigned int check_op_number = 129;

void reconnect() { updater().reconnect(); }
void disconnect() { updater().disconnect(); }

// Without a host or a port there is nothing to connect to: nothing changes.
void create(const char* host, const char* port, const char* state_function) {
    if (!host || !port) return;
    updater().create(application::get_mutable_instance().get_net_manager(), host, port,
                     state_function ? state_function : "");
}

void speed_statistics_data(unsigned char sections, unsigned int interval_ms) {
    updater().speed_statistics_data(sections, interval_ms);
}

unsigned int get_speed() { return bindings::to_integer<unsigned int>(updater().get_speed()); }

// nil keeps the stored name.
void set_error_script(const char* name) { updater().set_error_script(name); }
void set_device_id(unsigned int id) { updater().set_device_id(id); }
void set_channel_id(unsigned int id) { updater().set_channel_id(id); }

void check_op(unsigned int op_version, const char* progress, const char* complete, const char* result) {
    updater().check_op(check_op_number, op_version, progress, complete, result);
}

void add_down(const char* name, unsigned char priority, const char* progress, const char* complete) {
    updater().add_down(name, priority, progress, complete);
}

// The files are fetched over the update session only.
void set_use_http(bool) {}
void set_default_url(const char*) {}

bool remove_by_groupid(unsigned int id) { return updater().remove_by_groupid(id); }

// The group's new priority applies; the answer is false whatever happened.
bool change_level(unsigned int id, unsigned int priority) {
    updater().change_level(id, bindings::to_integer<std::int32_t>(priority));
    return false;
}

void remove_all() { updater().remove_all(); }

bool start_auto_update() {
    updater().start_auto_update();
    return true;
}

}  // namespace
%}

void reconnect();
void disconnect();
void create(const char* host, const char* port, const char* state_function);
void speed_statistics_data(unsigned char sections, unsigned int interval_ms);
unsigned int get_speed();
void set_error_script(const char* name);
void set_device_id(unsigned int id);
void set_channel_id(unsigned int id);
void check_op(unsigned int op_version, const char* progress, const char* complete, const char* result);
void add_down(const char* name, unsigned char priority, const char* progress, const char* complete);
void set_use_http(bool flag);
void set_default_url(const char* url);
bool remove_by_groupid(unsigned int id);
bool change_level(unsigned int id, unsigned int priority);
void remove_all();
bool start_auto_update();

%wrapper %{
// The checks of add_down_group and http_add_group: 3 or 4 arguments, a
// priority that is a number and not negative, two function names (texts or
// nil) and a table of file names as the fourth argument.
static unsigned char gupdate_group_args(lua_State *L, const char *name, const char **progress,
                                        const char **complete) {
  bindings::check_arg_count(L, name, 3, 4);
  const lua_Number priority = bindings::check_number(L, name, 1, "unsigned char");
  *progress = bindings::check_text_or_nil(L, name, 2);
  *complete = bindings::check_text_or_nil(L, name, 3);
  if (priority < 0) bindings::raise_error(L, "number must not be negative");
  if (!lua_istable(L, 4))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, 4, "table",
                          bindings::type_name(L, 4));
  return bindings::to_integer<unsigned char>(priority);
}

// gupdate.add_down_group(priority, progress, complete, {names...}): one
// group of the texts (and numbers, as texts) stored under number keys, in
// traversal order; other values are skipped.
static int gupdate_add_down_group(lua_State *L) {
  const char *progress = 0, *complete = 0;
  const unsigned char priority = gupdate_group_args(L, "add_down_group", &progress, &complete);
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, 4)) {
    const int value = lua_type(L, -1);
    if (lua_type(L, -2) == LUA_TNUMBER && (value == LUA_TSTRING || value == LUA_TNUMBER)) {
      // A copy converts a number value without touching the key traversal.
      lua_pushvalue(L, -1);
      std::size_t length = 0;
      const char *text = lua_tolstring(L, -1, &length);
      names.emplace_back(text, length);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  supdate::update_manager::instance().add_down_group(names, priority, progress, complete);
  return 0;
}

// gupdate.http_add_group: the same arguments; there is no HTTP transfer.
static int gupdate_http_add_group(lua_State *L) {
  const char *progress = 0, *complete = 0;
  gupdate_group_args(L, "http_add_group", &progress, &complete);
  return 0;
}
%}

%init %{
  /* The module table is on top here. */
  lua_pushstring(L, "add_down_group");
  lua_pushcfunction(L, gupdate_add_down_group);
  lua_rawset(L, -3);
  lua_pushstring(L, "http_add_group");
  lua_pushcfunction(L, gupdate_http_add_group);
  lua_rawset(L, -3);
%}
