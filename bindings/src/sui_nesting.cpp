/*
 * Checks that a child widget, or one new widget when child is null, fits `between` levels below
 * parent within the depth limit, and otherwise pushes the argument error.
 */
#include "sui_nesting.h"

#include "sui/core/sbase.h"
#include "sui/core/widget_tree.h"

namespace bindings {

bool check_nesting_arg(lua_State* L, const char* name, int arg, const sui::sbase* parent, const sui::sbase* child,
                       int between) {
    bool deep = false;
    if (child)
        deep = sui::check_nesting(parent, child, between) == sui::nesting::too_deep;
    else
        deep = parent && parent->get_tree_depth() + between + 1 > sui::max_tree_depth;
    if (!deep) return true;
    lua_pushfstring(L, "Error in %s (arg %d), expected 'a widget nesting at most %d levels deep' got 'a deeper tree'",
                    name, arg, sui::max_tree_depth);
    return false;
}

}  // namespace bindings
