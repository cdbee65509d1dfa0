#pragma once
// The argument check of the UI modules' methods that put a widget inside
// their object (sui_widget.swg: parameters named nested...).
#include <lua.hpp>

namespace sui {
class sbase;
}

namespace bindings {

// True when child (null: one new widget) fits `between` levels below
// parent within the widget tree's depth limit (sui/core/widget_tree.h);
// otherwise false, with the argument error for the call `name` and argument
// `arg` pushed, which names the limit. A child that would hold parent
// passes: the operation itself refuses it.
bool check_nesting_arg(lua_State* L, const char* name, int arg, const sui::sbase* parent, const sui::sbase* child,
                       int between);

}  // namespace bindings
