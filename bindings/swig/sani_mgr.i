// sani_mgr: the animation resource cache as the scripts steer it (lazy
// release, idle time, releasing unused files, loading files ahead of use)
// and the native cache_ani_lst, whose completion reaches the named script
// function through the UI event bridge.
%module sani_mgr
%include "binding.swg"

%{
#include <string>
#include <vector>

#include "bindings/lua_binding.h"
#include "sui/animated/animated_resource_manager.h"

namespace {

sui::animated_resource_manager& ani_manager() { return sui::animated_resource_manager::get_instance(); }

void set_lazy_release(bool on) { ani_manager().lazy_release = on; }
void set_ani_lazy_destroy_time(unsigned int ms) { ani_manager().lazy_destroy_time = ms; }
void del_unused_res() { ani_manager().del_unused_res(); }

// Whether the manager has (or has now loaded) the file; nil is false.
bool cache_ani_file(const char* file) {
    return file && ani_manager().load(file, nullptr, sui::ani_load_callback(), 0, -1) != nullptr;
}

// cache_ani_lst(id, function, names)
int sani_mgr_cache_ani_lst(lua_State* L) {
    bindings::check_arg_count(L, "cache_ani_lst", 3, 3);
    if (!lua_isstring(L, 1))
        bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", "cache_ani_lst", 1, "int",
                              bindings::type_name(L, 1));
    if (!lua_isstring(L, 2))
        bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", "cache_ani_lst", 2, "string",
                              bindings::type_name(L, 2));
    if (!lua_istable(L, 3))
        bindings::raise_error(L, "Error in %s (arg %d), expected 'table' got '%s'", "cache_ani_lst", 3,
                              bindings::type_name(L, 3));
    const int id = bindings::to_integer<int>(lua_tonumber(L, 1));
    const std::string script = lua_tostring(L, 2);
    std::vector<std::string> files;
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        // Values only; a value that is no text is no file name.
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
            lua_pushvalue(L, -1);  // the copy is converted, never the traversed value
            files.emplace_back(bindings::to_file_name(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    sui::ani_cache_manager::get_instance().cache_ani_lst(id, script.c_str(), files);
    return 0;
}

}  // namespace
%}

void set_lazy_release(bool on);
void set_ani_lazy_destroy_time(unsigned int ms);
void del_unused_res();
bool cache_ani_file(const char* file);

%init %{
  bindings::set_native(L, "cache_ani_lst", sani_mgr_cache_ani_lst);
%}
