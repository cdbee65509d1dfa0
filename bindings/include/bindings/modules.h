#pragma once
// Openers of the script modules, for clib::script_engine::add_open_func.
// Each creates its global module table (and sets swig_type and swig_equals)
// in the Lua state it is given. The application registers them in its fixed
// order: 1 the UI modules (open_sui_modules), 2 sapp, 3 guntil, 4 gnet,
// 5 gtime, 6 gscript, 7 sound, 8 gupdate, 9 s_system, 10 gbuff, 11 gfile.
//
// A module is added by putting <name>.i into bindings/swig/ (it starts with
// "%module <name>" and "%include "binding.swg""); its opener is
// luaopen_<name>, declared here.
//
// The UI modules: open_sui_modules (bindings/src/sui_modules.cpp) opens the
// 22 UI module openers in their order, bases before derived classes, and
// answers 1. push_sui_object hands a widget to a script as the class of its
// type code (the nearest open class; sbase when that class's module is not
// open or the widget is not of it), taking one reference for the handle
// only when it pushes one; false, with nothing pushed or taken, for a null
// state or widget or when not even sbase is open.
#include <lua.hpp>

namespace sui {
class sbase;
}

int open_sui_modules(lua_State* L);
bool push_sui_object(lua_State* L, sui::sbase* w);
// The widget of a handle of sbase or of any class derived from it; null for
// nil, other values and handles of other classes.
sui::sbase* to_sui_object(lua_State* L, int idx);

extern "C" {
int luaopen_sapp(lua_State* L);
int luaopen_sabstract(lua_State* L);
int luaopen_sbase(lua_State* L);
int luaopen_smanager(lua_State* L);
int luaopen_slabel(lua_State* L);
int luaopen_simage(lua_State* L);
int luaopen_sanimation(lua_State* L);
int luaopen_sani_mgr(lua_State* L);
int luaopen_stextbox(lua_State* L);
int luaopen_srichbox(lua_State* L);
int luaopen_sfont_util(lua_State* L);
int luaopen_scircle(lua_State* L);
int luaopen_srectangle(lua_State* L);
int luaopen_scomponent(lua_State* L);
int luaopen_sbutton(lua_State* L);
int luaopen_scheckbox(lua_State* L);
int luaopen_sline(lua_State* L);
int luaopen_slist(lua_State* L);
int luaopen_slistview(lua_State* L);
int luaopen_sflop(lua_State* L);
int luaopen_sconveyor(lua_State* L);
int luaopen_sprogress(lua_State* L);
int luaopen_strackbar(lua_State* L);
int luaopen_guntil(lua_State* L);
int luaopen_gtime(lua_State* L);
int luaopen_gscript(lua_State* L);
int luaopen_sound(lua_State* L);
int luaopen_gbuff(lua_State* L);
int luaopen_gfile(lua_State* L);
int luaopen_gupdate(lua_State* L);
int luaopen_s_system(lua_State* L);
}
