#pragma once
// The push helpers of the UI modules. Each pushes a handle of its module's
// class that is not owned and takes no reference (the caller takes it where
// the handle should hold one), or nil for a null widget. Each answers false,
// and pushes nothing, while its module is not open in that Lua state.
#include <lua.hpp>

namespace sui {
class sbase;
class slabel;
class simage;
class sanimation;
class stextbox;
class scircle;
class scomponent;
class sbutton;
class srectangle;
class sline;
class slist;
class slistview;
class sflop;
class sconveyor;
class srichbox;
class sprogress;
class strackbar;
}

namespace bindings {

bool push_sbase(lua_State* L, sui::sbase* w);
bool push_slabel(lua_State* L, sui::slabel* w);
bool push_simage(lua_State* L, sui::simage* w);
bool push_sanimation(lua_State* L, sui::sanimation* w);
bool push_stextbox(lua_State* L, sui::stextbox* w);
bool push_scircle(lua_State* L, sui::scircle* w);
bool push_scomponent(lua_State* L, sui::scomponent* w);
bool push_sbutton(lua_State* L, sui::sbutton* w);
bool push_srectangle(lua_State* L, sui::srectangle* w);
bool push_sline(lua_State* L, sui::sline* w);
bool push_slist(lua_State* L, sui::slist* w);
bool push_slistview(lua_State* L, sui::slistview* w);
bool push_sflop(lua_State* L, sui::sflop* w);
bool push_sconveyor(lua_State* L, sui::sconveyor* w);
bool push_srichbox(lua_State* L, sui::srichbox* w);
bool push_sprogress(lua_State* L, sui::sprogress* w);
bool push_strackbar(lua_State* L, sui::strackbar* w);

}  // namespace bindings
