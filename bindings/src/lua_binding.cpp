/*
 * Shared helpers for hand-written Lua natives: argument checks that raise errors in one common
 * format, float clamping, file-name screening, and a registry table that maps handle type records
 * to class strings. register_handle_type fills that table and creates it on first use.
 * is_handle_type and to_handle use the table to recognise handle userdata, and type_name uses it
 * to name a handle's class in error messages. check_number and check_text_or_nil describe a wrong
 * argument through type_name and raise it with raise_error.
 */
#include "bindings/lua_binding.h"

#include <cstdarg>
#include <cstring>

#include "clib/base/log.h"
#include "clib/file/paths.h"

namespace bindings {

namespace {
// Registry key of the table of handle types (light userdata keys).
const char* const handle_types_key = "bindings.handle_types";

// Pushes the table of handle types (type record -> class string), or nil.
void push_handle_types(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, handle_types_key); }
}  // namespace

float to_float(lua_Number value) {
    constexpr lua_Number largest = std::numeric_limits<float>::max();
    // Finite values beyond float range clamp to ±FLT_MAX instead of becoming infinity, so 1e300
    // gives FLT_MAX; infinities and NaN pass through the cast.
    if (value > largest && std::isfinite(value)) return std::numeric_limits<float>::max();
    if (value < -largest && std::isfinite(value)) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// Starts with "/", so even an operation that forgot to ask refuse_name
// finds nothing under a root with it.
const char unsafe_name[] = "/(name with a NUL byte)";

const char* to_file_name(lua_State* L, int idx) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, idx, &length);
    // An embedded NUL makes strlen shorter than the Lua length: "a\0b" has length 3 but strlen 1,
    // so the marker replaces it instead of a silent truncation to "a".
    if (text && std::strlen(text) != length) return unsafe_name;
    return text;
}

bool refuse_name(const char* what, const char* name) {
    // An absent name is not refused here; the caller decides what null means.
    if (!name) return false;
    // The marker is matched by address, so only the pointer handed out by to_file_name hits it;
    // every other name goes through clib::is_unsafe_name.
    if (name != unsafe_name && !clib::is_unsafe_name(name)) return false;
    clib::debug_log("[bind] %s: refused the name \"%s\", which leaves its root", what, name);
    return true;
}

void raise_error(lua_State* L, const char* format, ...) {
    va_list args;
    va_start(args, format);
    lua_pushvfstring(L, format, args);
    va_end(args);
    lua_error(L);
    // lua_error never returns, so callers can treat raise_error as ending the native.
    __builtin_unreachable();
}

void check_arg_count(lua_State* L, const char* name, int min, int max) {
    const int n = lua_gettop(L);
    // Both bounds are inclusive: with 1..2, zero or three arguments raise, and one or two pass.
    if (n < min || n > max) raise_error(L, "Error in %s expected %d..%d args, got %d", name, min, max, n);
}

lua_Number check_number(lua_State* L, const char* name, int arg, const char* expected) {
    // lua_isnumber also accepts numeric strings, so "7.9" passes and converts to 7.9.
    if (!lua_isnumber(L, arg))
        raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, arg, expected, type_name(L, arg));
    return lua_tonumber(L, arg);
}

const char* check_text_or_nil(lua_State* L, const char* name, int arg, const char* expected) {
    // A missing or nil argument yields nullptr; a number passes lua_isstring and lua_tostring
    // converts that stack slot to a string.
    if (lua_isnoneornil(L, arg)) return nullptr;
    if (!lua_isstring(L, arg))
        raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, arg, expected, type_name(L, arg));
    return lua_tostring(L, arg);
}

void set_native(lua_State* L, const char* name, lua_CFunction fn) {
    lua_pushstring(L, name);
    lua_pushcfunction(L, fn);
    // The target table must be on top of the stack, and it stays there.
    lua_rawset(L, -3);
}

const char* type_name(lua_State* L, int idx) {
    const int type = lua_type(L, idx);
    if (type == LUA_TLIGHTUSERDATA) return "userdata (unknown type)";
    if (type != LUA_TUSERDATA) return lua_typename(L, type);
    const handle_layout* handle = to_handle(L, idx);
    // Stack room for the types table, the key and the looked-up class string.
    if (!handle || !lua_checkstack(L, 3)) return "userdata (unknown type)";
    push_handle_types(L);
    lua_pushlightuserdata(L, const_cast<void*>(handle->type));
    lua_rawget(L, -2);
    // The string stays alive while the registry table holds it.
    const char* text = lua_tostring(L, -1);
    lua_pop(L, 2);
    return text ? text : "userdata (unknown type)";
}

void register_handle_type(lua_State* L, const void* type, const char* class_string) {
    if (!type) return;
    push_handle_types(L);
    // Creates the table on first registration and stores it in the registry; the copy left on the
    // stack receives the rawset.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, handle_types_key);
    }
    lua_pushlightuserdata(L, const_cast<void*>(type));
    lua_pushstring(L, class_string ? class_string : "");
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

bool is_handle_type(lua_State* L, const void* type) {
    if (!type || !lua_checkstack(L, 3)) return false;
    push_handle_types(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlightuserdata(L, const_cast<void*>(type));
    lua_rawget(L, -2);
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return known;
}

handle_layout* to_handle(lua_State* L, int idx) {
    // Only full userdata exactly the size of handle_layout qualify, and this is checked before
    // handle->type is read, so a smaller block is never read past its end.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(handle_layout)) return nullptr;
    auto* handle = static_cast<handle_layout*>(lua_touserdata(L, idx));
    // The type record must also be registered, so other userdata of the same size yields nullptr.
    return is_handle_type(L, handle->type) ? handle : nullptr;
}

}  // namespace bindings
