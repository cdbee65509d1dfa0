// The glue of the UI modules: their openers in one ordered table, and the
// push of a widget as the class of its type code.
#include <lua.hpp>

#include <cstdint>

#include "app/ui_event_bridge.h"
#include "bindings/modules.h"
#include "clib/base/log.h"
#include "sui/data/type_codes.h"
#include "sui/animated/sanimation.h"
#include "sui/core/sbase.h"
#include "sui/widgets/sbutton.h"
#include "sui/widgets/scomponent.h"
#include "sui/widgets/sconveyor.h"
#include "sui/widgets/sflop.h"
#include "sui/widgets/simage.h"
#include "sui/widgets/slabel.h"
#include "sui/widgets/sline.h"
#include "sui/widgets/slist.h"
#include "sui/widgets/sprogress.h"
#include "sui/widgets/srichbox.h"
#include "sui/widgets/sshape.h"
#include "sui/widgets/stextbox.h"
#include "sui_push.h"

namespace {

// The 22 UI modules in their order: every base class before the classes
// derived from it. Modules that are not built yet keep their place as a
// comment until they land.
const lua_CFunction sui_openers[] = {
    luaopen_sabstract,   // 1
    luaopen_sbase,       // 2
    luaopen_scircle,     // 3
    luaopen_simage,      // 4
    luaopen_slabel,      // 5
    luaopen_srectangle,  // 6
    luaopen_stextbox,    // 7
    luaopen_scomponent,  // 8
    luaopen_sbutton,     // 9
    luaopen_scheckbox,   // 10
    luaopen_sanimation,  // 11
    luaopen_sani_mgr,    // 12
    luaopen_sline,       // 13
    luaopen_slist,       // 14
    luaopen_slistview,   // 15
    luaopen_sprogress,   // 16
    luaopen_strackbar,   // 17
    luaopen_srichbox,    // 18
    luaopen_sconveyor,   // 19
    luaopen_sflop,       // 20
    luaopen_sfont_util,  // 21
    luaopen_smanager,    // 22
};

// Pushes w as one class (no reference taken); false, with nothing pushed,
// when w is not of that class or its module is not open.
using push_fn = bool (*)(lua_State*, sui::sbase*);

// Pushes w as T after a checked downcast.
template <class T, bool (*push)(lua_State*, T*)>
bool push_as(lua_State* L, sui::sbase* w) {
    T* p = dynamic_cast<T*>(w);
    return p && push(L, p);
}

// The class of each type code, by a checked downcast to it. Rows without a
// class (custom 16, placeholder 19, and the classes whose modules are not
// built yet) are null: those widgets go out as sbase. Code 13 (check box)
// goes out as scomponent.
push_fn class_of(std::uint32_t type) {
    switch (type) {
        case sui::sui_type_image:
            return push_as<sui::simage, bindings::push_simage>;
        case sui::sui_type_animation:
            return push_as<sui::sanimation, bindings::push_sanimation>;
        case sui::sui_type_label:
            return push_as<sui::slabel, bindings::push_slabel>;
        case sui::sui_type_textbox:
            return push_as<sui::stextbox, bindings::push_stextbox>;
        case sui::sui_type_circle:
            return push_as<sui::scircle, bindings::push_scircle>;
        case sui::sui_type_rectangle:
            return push_as<sui::srectangle, bindings::push_srectangle>;
        case sui::sui_type_line:
            return push_as<sui::sline, bindings::push_sline>;
        case sui::sui_type_list:
            return push_as<sui::slist, bindings::push_slist>;
        case sui::sui_type_listview:
            return push_as<sui::slistview, bindings::push_slistview>;
        case sui::sui_type_flop:
            return push_as<sui::sflop, bindings::push_sflop>;
        case sui::sui_type_conveyor:
            return push_as<sui::sconveyor, bindings::push_sconveyor>;
        case sui::sui_type_button:
            return push_as<sui::sbutton, bindings::push_sbutton>;
        case sui::sui_type_progress:
            return push_as<sui::sprogress, bindings::push_sprogress>;
        case sui::sui_type_trackbar:
            return push_as<sui::strackbar, bindings::push_strackbar>;
        case sui::sui_type_richbox:
            return push_as<sui::srichbox, bindings::push_srichbox>;
        case sui::sui_type_component:
        case sui::sui_type_checkbox:
            return push_as<sui::scomponent, bindings::push_scomponent>;
        default:
            return nullptr;
    }
}

}  // namespace

int open_sui_modules(lua_State* L) {
    const int base = lua_gettop(L);
    for (lua_CFunction opener : sui_openers) {
        lua_pushcfunction(L, opener);
        // An opener may leave tables behind; each one starts on a clean top.
        lua_call(L, 0, LUA_MULTRET);
        lua_settop(L, base);
    }
    set_widget_handle_pusher(push_sui_object);
    clib::debug_log("[bind] %d UI modules open", static_cast<int>(sizeof sui_openers / sizeof sui_openers[0]));
    lua_pushboolean(L, 1);
    return 1;
}

bool push_sui_object(lua_State* L, sui::sbase* w) {
    if (!L || !w || !lua_checkstack(L, 2)) return false;
    const push_fn own = class_of(w->get_type());
    if (!(own && own(L, w)) && !bindings::push_sbase(L, w)) return false;
    w->add_ref();
    return true;
}
