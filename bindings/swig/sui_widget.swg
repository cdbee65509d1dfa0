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
