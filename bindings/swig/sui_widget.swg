/* -----------------------------------------------------------------------------
 * The pieces every widget module repeats.
 *
 * %sui_push(NAME): bool bindings::push_NAME(lua_State *, sui::NAME *), the
 * push helper of the class (declared in src/sui_push.h): a handle of
 * sui::NAME that is not owned and takes no reference, nil for null, false
 * while the module is not open in that state.
 *
 * %sui_create(NAME, ARGS): the module function create_NAME(), a new widget
 * built as sui::NAME ARGS, whose handle holds its first reference.
 * ----------------------------------------------------------------------------- */

%define %sui_push(NAME)
%{
namespace bindings {

bool push_##NAME(lua_State* L, sui::NAME* w) {
    if (!is_handle_type(L, SWIGTYPE_p_sui__##NAME)) return false;
    if (!w) {
        lua_pushnil(L);
        return true;
    }
    SWIG_NewPointerObj(L, (void*)w, SWIGTYPE_p_sui__##NAME, 0);
    return true;
}

}  // namespace bindings
%}
%enddef

%define %sui_create(NAME, ARGS)
%{
namespace {
sui::NAME* create_##NAME() { return new sui::NAME ARGS; }
}  // namespace
%}
%newobject create_##NAME;
sui::NAME* create_##NAME();
%enddef

/* Widgets that a method puts inside its object. A parameter named
 *   nested        stands directly inside the object,
 *   nested_shown  inside a placeholder that the object holds (the display
 *                 widget of a path that waits for a download),
 *   nested_in_row inside a row that the object holds (a conveyor's),
 * and char const *nested_path names a widget built to stand inside it.
 * Past sui::max_tree_depth levels (widget_tree.h) the call raises the
 * argument error, which names the limit, before the operation runs; a
 * widget that would hold the object is left to the operation, which
 * refuses it (false or nothing). A module with such parameters includes
 * "sui_nesting.h" in its header code. */
%typemap(check) sui::sbase* nested
%{ if (!bindings::check_nesting_arg(L, "$symname", $argnum, arg1, $1, 0)) SWIG_fail; %}
%typemap(check) sui::sbase* nested_shown
%{ if (!bindings::check_nesting_arg(L, "$symname", $argnum, arg1, $1, 1)) SWIG_fail; %}
%typemap(check) sui::sbase* nested_in_row
%{ if (!bindings::check_nesting_arg(L, "$symname", $argnum, arg1, $1, 1)) SWIG_fail; %}
%typemap(check) char const* nested_path
%{ if ($1 && !bindings::check_nesting_arg(L, "$symname", $argnum, arg1, 0, 0)) SWIG_fail; %}
